#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/DeviceFiles.h"
#include "rfb/ClientConnection.h"
#include "rfb/FileTransferMessage.h"

namespace tessmirel {

// Serves a viewer of the 3.4 dialect: updates as one header and one block, and file transfer.
//
// Threads: the update thread calls SendUpdate() and the connection's sender puts the updates on
// the wire; the reader thread calls HandleMessage() and, through it, the file transfer, which
// sends its answers on the same socket. Every message goes out whole under sendLock, so an
// update never lands inside a file-transfer message or the other way round, and every one is
// bounded by the no-progress limit. currentDirectory, transferFile and offerWord belong to the
// reader thread.
class ExtendedConnection final : public ClientConnection {
public:
    ExtendedConnection(std::uint8_t encoding, std::int32_t securityType, std::string password,
                       std::string desktopName, std::shared_ptr<FrameBuffer> frameBuffer,
                       const ConnectionServices& services);
    // Ends the reader thread first, then closes a file still being received.
    ~ExtendedConnection() override;

    bool Start(platform::Socket socket) override;
    // False without reading once closed; type 7 goes to HandleFileTransfer().
    bool HandleMessage(std::uint8_t& messageType) override;
    // Reads the rest of one file-transfer message (the type byte has been read) and serves it
    // completely, a whole download included.
    virtual void HandleFileTransfer();

    // The current directory after a directory request with `text`, as ChangedDirectory
    // (FileTransferDecoder.h) gives it.
    static std::string ChangeDirectory(std::string_view currentDirectory, std::string_view text);

protected:
    // "#VNCv3_6 -> Sending FB Update!", then the header and the package as one block.
    bool TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) override;

private:
    // The requested mode's update, one header and one block as in the push mode.
    void SendRequestedUpdate();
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

    std::string currentDirectory = "\\";
    std::unique_ptr<platform::ReplacementFile> transferFile;
    std::uint32_t offerWord = 0;
    // A block without an upload has been logged since the last offer, end of file or abort.
    bool droppedBlockLogged = false;
};

}  // namespace tessmirel
