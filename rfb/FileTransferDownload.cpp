// Downloads: a device file sent to the viewer in blocks within one call.
#include <array>
#include <optional>
#include <vector>

#include "rfb/ExtendedConnection.h"
#include "rfb/FileTransferAnswers.h"
#include "rfb/FileTransferCompression.h"
#include "rfb/FileTransferLogLines.h"

namespace tessmirel {

void ExtendedConnection::HandleDownloadRequest(const FileTransferHeader& header, Payload payload) {
    const std::string path = PayloadPath(payload, currentDirectory);
    std::unique_ptr<platform::DeviceFile> file;
    if (Files() != nullptr) file = Files()->OpenForReading(path);
    if (!file) {
        RefuseDownload(path);
        return;
    }
    // The header carries the size in 32 bits, and all ones there means "failed": a file whose
    // size does not fit, or cannot be read, would reach the viewer as some other file.
    const std::optional<std::uint64_t> fileSize = file->Size();
    if (!fileSize || *fileSize >= ft::kFailed) {
        services.log.Write("#VNCv3_6 file size cannot be sent!\n");
        RefuseDownload(path);
        return;
    }
    const auto size = static_cast<std::uint32_t>(*fileSize);
    services.log.Write(DownloadLogLine(path, size));
    // The viewer reads four bytes right behind the header (DownloadTrailer); both go out in one
    // hold of the send lock.
    const auto trailer = DownloadTrailer(services.fileTransfer, size);
    if (!SendFileTransferMessage(ft::kDownloadHeader, 0, size, AsBytes(path),
                                 trailer ? Payload(*trailer) : Payload()))
        return;
    if (!SendDownloadBlocks(*file, header.size != 0)) return;
    SendFileTransferMessage(ft::kEndOfFile, 0, 0);
}

void ExtendedConnection::RefuseDownload(const std::string& path) {
    services.log.Write(DownloadLogLine(path, std::nullopt));
    const auto trailer = DownloadTrailer(services.fileTransfer, std::nullopt);
    SendFileTransferMessage(ft::kDownloadHeader, 0, ft::kFailed, kResultPayload,
                            trailer ? Payload(*trailer) : Payload());
}

bool ExtendedConnection::SendDownloadBlocks(platform::DeviceFile& file, bool mayCompress) {
    std::array<std::uint8_t, ft::kDownloadBlockSize> block;
    std::vector<std::uint8_t> compressed(mayCompress ? ft::kCompressionBufferSize : 0);
    std::optional<BlockCompressor> compressor;
    if (mayCompress) compressor.emplace();
    for (;;) {
        const long count = file.Read(block.data(), block.size());
        if (count == 0) return true;
        if (count < 0) {
            // The end message would tell the viewer its shorter file is whole; the protocol has
            // no failure message once the header is out, so the connection ends instead, as it
            // does when an upload cannot be written.
            services.log.Write("#VNCv3_6 read from file failed!\n");
            Close();
            return false;
        }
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
