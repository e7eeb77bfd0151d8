// Downloads: a device file sent to the viewer in blocks within one call.
#include <array>
#include <vector>

#include "rfb/ExtendedConnection.h"
#include "rfb/FileTransferCompression.h"

namespace tessmirel {

void ExtendedConnection::HandleDownloadRequest(const FileTransferHeader& header, Payload payload) {
    const std::string path = PayloadPath(payload);
    std::unique_ptr<platform::DeviceFile> file;
    if (Files() != nullptr) file = Files()->OpenForReading(path);
    if (!file) {
        SendFileTransferMessage(ft::kDownloadHeader, 0, ft::kFailed, kResultPayload);
        return;
    }
    const auto size = static_cast<std::uint32_t>(file->Size().value_or(0));
    // The viewer reads the size once more right behind the header, least significant byte
    // first; both go out in one hold of the send lock.
    const std::array<std::uint8_t, 4> sizeBytes = {
        static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
        static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
    if (!SendFileTransferMessage(ft::kDownloadHeader, 0, size, AsBytes(path), sizeBytes)) return;
    if (!SendDownloadBlocks(*file, header.size != 0)) return;
    SendFileTransferMessage(ft::kEndOfFile, 0, 0);
}

bool ExtendedConnection::SendDownloadBlocks(platform::DeviceFile& file, bool mayCompress) {
    std::array<std::uint8_t, ft::kDownloadBlockSize> block;
    std::vector<std::uint8_t> compressed(mayCompress ? ft::kCompressionBufferSize : 0);
    std::optional<BlockCompressor> compressor;
    if (mayCompress) compressor.emplace();
    for (;;) {
        // A read error ends the file like its end does; the viewer then has a shorter file.
        const long count = file.Read(block.data(), block.size());
        if (count <= 0) return true;
        const Payload data(block.data(), static_cast<std::size_t>(count));
        if (compressor) {
            // The whole compression buffer is the output capacity of every block.
            std::optional<std::size_t> length = compressor->Compress(data, compressed);
            if (length && *length < data.size()) {
                if (!SendFileTransferMessage(ft::kFilePacket, 0, ft::kCompressed,
                                             Payload(compressed.data(), *length)))
                    return false;
                continue;
            }
        }
        if (!SendFileTransferMessage(ft::kFilePacket, 0, 0, data)) return false;
    }
}

}  // namespace tessmirel
