#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/DeviceFiles.h"
#include "rfb/ConnectionDialect.h"
#include "rfb/FileTransferMessage.h"

namespace tessmirel {

// The 3.4 dialect of a connection: the ClientInit byte received exactly, updates as one header
// and one block after "#VNCv3_6 -> Sending FB Update!", and file transfer (message type 7).
//
// Threads: the connection's sender puts the updates on the wire; the reader thread serves the
// file transfer, which sends its answers on the same socket. Every message goes out whole under
// sendLock, so an update never lands inside a file-transfer message or the other way round, and
// every one is bounded by the no-progress limit. currentDirectory, transferFile and offerWord
// belong to the reader thread. The connection destroys its dialect only after that thread ended.
class ExtendedDialect final : public ConnectionDialect {
public:
    explicit ExtendedDialect(DialectContext context);
    // Closes a file still being received: the upload never ended whole.
    ~ExtendedDialect() override;

    bool ReceiveClientInit(std::uint8_t& flag) override;
    bool TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) override;
    bool ReadsOnlyWhileAlive() const override { return true; }
    // Type 7 goes to HandleFileTransfer().
    bool HandleOtherMessage(std::uint8_t messageType) override;
    // Reads the rest of one file-transfer message (the type byte has been read) and serves it
    // completely, a whole download included.
    void HandleFileTransfer();

    // The current directory after a directory request with `text`, as ChangedDirectory
    // (FileTransferDecoder.h) gives it.
    static std::string ChangeDirectory(std::string_view currentDirectory, std::string_view text);

private:
    using Payload = std::span<const std::uint8_t>;

    // One whole message, under sendLock, with updates held from before its first byte to after
    // its last; `trailer` follows the payload in the same hold. False when the send failed (the
    // connection is closed by then).
    bool SendFileTransferMessage(std::uint8_t contentType, std::uint16_t parameter,
                                 std::uint32_t size, Payload payload = {}, Payload trailer = {});

    void HandleDirectoryRequest(const FileTransferHeader& header, Payload payload);
    void HandleDownloadRequest(const FileTransferHeader& header, Payload payload);
    void HandleFilePacket(const FileTransferHeader& header, Payload payload);
    void HandleEndOfFile(const FileTransferHeader& header);
    void HandleAbort(const FileTransferHeader& header);
    void HandleFileOffer(const FileTransferHeader& header, Payload payload);
    void HandleCommand(const FileTransferHeader& header, Payload payload);
    // Discards the upload under way, which can no longer end whole, and closes the connection.
    void AbandonUpload();

    void SendListing();
    bool SendDownloadBlocks(platform::DeviceFile& file, bool mayCompress);
    // The refusal of a download of `path`, with its log line.
    void RefuseDownload(const std::string& path);
    // The device's files; null when the platform has none, and then nothing opens.
    platform::DeviceFiles* Files() const { return services.platform.files.get(); }

    // The connection's parts that the file-transfer handlers use.
    void Close() { context_.close(); }
    void SetUpdatesEnabled(bool enabled) { context_.setUpdatesEnabled(enabled); }
    bool ReadU32(std::uint32_t& value) { return context_.stream.ReadU32(value); }
    long ReceiveExact(void* buffer, std::size_t length) { return context_.stream.ReceiveExact(buffer, length); }

    DialectContext context_;
    const ConnectionServices& services;
    std::mutex& sendLock;
    std::string currentDirectory = "\\";
    std::unique_ptr<platform::ReplacementFile> transferFile;
    std::uint32_t offerWord = 0;
    // A block without an upload has been logged since the last offer, end of file or abort.
    bool droppedBlockLogged = false;
};

// The file-transfer handlers (rfb/FileTransfer*.cpp) are defined under the name the 3.4
// dialect's connection class had.
using ExtendedConnection = ExtendedDialect;

}  // namespace tessmirel
