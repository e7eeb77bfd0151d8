#include "rfb/ExtendedConnection.h"

#include <optional>
#include <vector>

#include "log/DebugLog.h"

namespace tessmirel {

ExtendedDialect::ExtendedDialect(DialectContext context)
    : context_(std::move(context)), services(context_.services), sendLock(context_.sendLock) {}

ExtendedDialect::~ExtendedDialect() { transferFile.reset(); }

bool ExtendedDialect::ReceiveClientInit(std::uint8_t& flag) { return context_.stream.ReadU8(flag); }

bool ExtendedDialect::HandleOtherMessage(std::uint8_t messageType) {
    if (messageType != kFileTransferMessageType) return false;
    HandleFileTransfer();
    return true;
}

bool ExtendedDialect::TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) {
    services.log.Write("#VNCv3_6 -> Sending FB Update!\n");
    // Every byte goes out (a block cut off midway would leave the viewer reading pixels as
    // messages); a failed send closes the connection, and nothing else follows.
    return SendUpdateParts(context_.stream, head, parts, false) == SocketStream::SendEnd::Sent;
}

void ExtendedDialect::HandleFileTransfer() {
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

bool ExtendedDialect::SendFileTransferMessage(std::uint8_t contentType, std::uint16_t parameter,
                                              std::uint32_t size, Payload payload, Payload trailer) {
    std::vector<std::uint8_t> message =
        EncodeFileTransferMessage(contentType, parameter, size, payload, trailer);
    // updatesEnabled is written under formatLock, which is never taken inside sendLock: it is
    // cleared before the lock and set again after it.
    SetUpdatesEnabled(false);
    bool sent = false;
    {
        std::lock_guard<std::mutex> hold(sendLock);
        sent = context_.stream.SendWhole(message, {}, false) == SocketStream::SendEnd::Sent;
    }
    SetUpdatesEnabled(true);
    return sent;
}

}  // namespace tessmirel
