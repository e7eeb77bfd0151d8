#include "rfb/ExtendedConnection.h"

#include <optional>
#include <vector>

#include "log/DebugLog.h"

namespace tessmirel {

ExtendedConnection::ExtendedConnection(std::uint8_t encodingNumber, std::int32_t security,
                                       std::string passwordText, std::string name,
                                       std::shared_ptr<FrameBuffer> source,
                                       const ConnectionServices& connectionServices)
    : ClientConnection(encodingNumber, security, std::move(passwordText), std::move(name),
                       std::move(source), connectionServices) {}

ExtendedConnection::~ExtendedConnection() {
    // The reader thread is the only user of transferFile, so it must be gone first.
    EndReaderThread();
    transferFile.reset();
}

bool ExtendedConnection::Start(platform::Socket newSocket) {
    AdoptStartSocket(std::move(newSocket));
    if (!SendSecurity()) return false;
    if (!ReadClientInit(true)) return false;
    if (!SendServerInit()) return false;
    SetUpdatesEnabled(false);
    return StartReaderThread();
}

bool ExtendedConnection::HandleMessage(std::uint8_t& messageType) {
    if (!IsAlive()) return false;
    // Anything but 7 here, so a failed read of the type byte is never taken for a file transfer.
    messageType = 0;
    bool handled = DispatchMessage(messageType);
    if (!handled && IsAlive() && messageType == kFileTransferMessageType) {
        HandleFileTransfer();
        return true;
    }
    return handled;
}

bool ExtendedConnection::TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) {
    services.log.Write("#VNCv3_6 -> Sending FB Update!\n");
    // Every byte goes out (a block cut off midway would leave the viewer reading pixels as
    // messages); a failed send closes the connection, and nothing else follows.
    return SendUpdateParts(head, parts, false) == SendEnd::Sent;
}

void ExtendedConnection::HandleFileTransfer() {
    std::uint8_t fields[11];
    if (ReceiveExact(fields, sizeof fields) != static_cast<long>(sizeof fields)) return;
    const FileTransferHeader header = ParseFileTransferHeader(fields);

    // The end-of-file message has no payload, whatever its length field says.
    const std::optional<std::size_t> payloadLength = FileTransferPayloadLength(header);
    if (!payloadLength) {
        services.log.Write(FormatLogLine(
            "#VNCv3_6 file transfer payload of %u bytes refused, closing connection\n",
            header.length));
        Close();
        return;
    }
    std::vector<std::uint8_t> payload(*payloadLength);
    if (ReceiveExact(payload.data(), payload.size()) != static_cast<long>(payload.size())) return;

    switch (header.contentType) {
        case ft::kDirectoryRequest: HandleDirectoryRequest(header, payload); break;
        case ft::kDownloadRequest: HandleDownloadRequest(header, payload); break;
        case ft::kFilePacket: HandleFilePacket(header, payload); break;
        case ft::kEndOfFile: HandleEndOfFile(header); break;
        case ft::kAbortFileTransfer: HandleAbort(header); break;
        case ft::kFileTransferOffer: HandleFileOffer(header, payload); break;
        case ft::kCommand: HandleCommand(header, payload); break;
        default: break;  // read whole and dropped
    }
}

bool ExtendedConnection::SendFileTransferMessage(std::uint8_t contentType, std::uint16_t parameter,
                                                 std::uint32_t size, Payload payload,
                                                 Payload trailer) {
    std::vector<std::uint8_t> message =
        EncodeFileTransferMessage(contentType, parameter, size, payload, trailer);
    // updatesEnabled is written under formatLock, which is never taken inside sendLock: it is
    // cleared before the lock and set again after it.
    SetUpdatesEnabled(false);
    bool sent = false;
    {
        std::lock_guard<std::mutex> hold(sendLock);
        sent = SendWhole(message, {}, false) == SendEnd::Sent;
    }
    SetUpdatesEnabled(true);
    return sent;
}

}  // namespace tessmirel
