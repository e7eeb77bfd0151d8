#include "rfb/ClientMessageReader.h"

#include <array>
#include <vector>

namespace tessmirel {

namespace {

// Viewers of the 3.4 dialect send these although the server never asked for them. Each is read
// whole so that its body is not taken for further messages (which would inject keys and pointer
// moves that nobody made), and nothing is done with it.
struct IgnoredMessageLog {
    std::uint8_t type;
    const char* logLine;
};

constexpr IgnoredMessageLog kIgnoredMessages[] = {
    {cts::kSetScale, "<- CTS_SET_SCALE: ignored\n"},
    {cts::kSetServerInput, "<- CTS_SET_SERVER_INPUT: ignored\n"},
    {cts::kSetSingleWindow, "<- CTS_SET_SW: ignored\n"},
    {cts::kTextChat, "<- CTS_TEXT_CHAT: ignored\n"},
    {cts::kKeepAlive, "<- CTS_KEEP_ALIVE: ignored\n"},
    {cts::kSetScaleFactor, "<- CTS_SET_SCALE_FACTOR: ignored\n"},
};

}  // namespace

std::optional<ClientMessage> ClientMessageReader::ReceiveBody(std::uint8_t type) {
    const std::optional<std::size_t> length = ClientMessageBodyLength(type);
    if (!length) return std::nullopt;
    std::array<std::uint8_t, kMaxClientMessageBodyLength> body;
    if (stream_.ReceiveExact(body.data(), *length) != static_cast<long>(*length))
        return std::nullopt;
    return DecodeClientMessage(type, std::span<const std::uint8_t>(body.data(), *length));
}

bool ClientMessageReader::ReadOne(std::uint8_t& messageType) {
    if (!stream_.ReadU8(messageType)) return false;
    switch (messageType) {
        case cts::kSetPixelFormat:
            log_.Write("<- CTS_SET_PIXELFORMAT\n");
            ReadPixelFormat();
            return true;
        case cts::kFixColourMapEntries:
            // Nothing of it is read: the server never uses a colour map.
            log_.Write("<- CTS_FIX_COLORMAPENTRIES\n");
            return true;
        case cts::kSetEncodings:
            log_.Write("<- CTS_SET_ENCODINGS\n");
            ReadEncodings();
            return true;
        case cts::kFramebufferUpdateRequest:
            log_.Write("<- CTS_FRAMEBUFFER_UPDATE_REQUEST\n");
            if (std::optional<ClientMessage> message = ReceiveBody(messageType))
                handler_.UpdateRequest(std::get<UpdateRequestMessage>(*message));
            return true;
        case cts::kKeyEvent:
            log_.Write("<- CTS_KEY_EVENT\n");
            if (std::optional<ClientMessage> message = ReceiveBody(messageType))
                handler_.KeyEvent(std::get<KeyEventMessage>(*message));
            return true;
        case cts::kPointerEvent:
            log_.Write("<- CTS_POINTER_EVENT\n");
            if (std::optional<ClientMessage> message = ReceiveBody(messageType))
                handler_.PointerEvent(std::get<PointerEventMessage>(*message));
            return true;
        case cts::kClientCutText:
            log_.Write("<- CTS_CLIENT_CUT_TEXT\n");
            // The handler takes the text (the modern protocol's clipboard), or it is read and
            // dropped through a small buffer, whatever length the viewer announces.
            if (std::optional<ClientMessage> message = ReceiveBody(messageType)) {
                if (!handler_.ClientCutText(std::get<ClientCutTextMessage>(*message), stream_))
                    stream_.Skip(ClientMessageTailLength(*message));
            }
            return true;
        default:
            break;
    }
    for (const IgnoredMessageLog& ignored : kIgnoredMessages) {
        if (ignored.type != messageType) continue;
        log_.Write(ignored.logLine);
        if (std::optional<ClientMessage> message = ReceiveBody(messageType))
            stream_.Skip(ClientMessageTailLength(*message));
        return true;
    }
    // Anything else the handler may know (the modern protocol's messages); otherwise only the
    // type byte is consumed, and the stream is read on from the next byte.
    return handler_.OtherMessage(messageType);
}

void ClientMessageReader::ReadPixelFormat() {
    handler_.PixelFormatComing();
    if (std::optional<ClientMessage> message = ReceiveBody(cts::kSetPixelFormat))
        handler_.SetPixelFormat(std::get<SetPixelFormatMessage>(*message).format);
}

void ClientMessageReader::ReadEncodings() {
    const std::optional<ClientMessage> message = ReceiveBody(cts::kSetEncodings);
    if (!message) return;
    log_.Write(
        FormatLogLine("#36 ReadEncodingsMsg: %d\n", std::get<SetEncodingsMessage>(*message).count));
    // At most 131,068 bytes: the count is a 16-bit number.
    std::vector<std::uint8_t> list(ClientMessageTailLength(*message));
    if (stream_.ReceiveExact(list.data(), list.size()) != static_cast<long>(list.size())) return;
    handler_.SetEncodings(list);
}

}  // namespace tessmirel
