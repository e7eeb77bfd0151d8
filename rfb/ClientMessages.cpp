// The client-to-server messages: one handler per type, each acting only on a message whose
// fields have all arrived.
#include <array>
#include <cstdint>
#include <vector>

#include "encode/EncodeRectangle.h"
#include "encode/EncodingNumbers.h"
#include "rfb/ClientConnection.h"
#include "rfb/PointerInjection.h"
#include "rfb/QemuKeyEvent.h"
#include "log/DebugLog.h"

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

std::optional<ClientMessage> ClientConnection::ReceiveMessageBody(std::uint8_t type) {
    const std::optional<std::size_t> length = ClientMessageBodyLength(type);
    if (!length) return std::nullopt;
    std::array<std::uint8_t, kMaxClientMessageBodyLength> body;
    if (stream_.ReceiveExact(body.data(), *length) != static_cast<long>(*length)) return std::nullopt;
    return DecodeClientMessage(type, std::span<const std::uint8_t>(body.data(), *length));
}

bool ClientConnection::DispatchMessage(std::uint8_t& messageType) {
    if (!stream_.ReadU8(messageType)) return false;
    switch (messageType) {
        case cts::kSetPixelFormat:
            services.log.Write("<- CTS_SET_PIXELFORMAT\n");
            ReadPixelFormatMsg();
            return true;
        case cts::kFixColourMapEntries:
            // Nothing of it is read: the server never uses a colour map.
            services.log.Write("<- CTS_FIX_COLORMAPENTRIES\n");
            return true;
        case cts::kSetEncodings:
            services.log.Write("<- CTS_SET_ENCODINGS\n");
            ReadEncodingsMsg();
            return true;
        case cts::kFramebufferUpdateRequest:
            services.log.Write("<- CTS_FRAMEBUFFER_UPDATE_REQUEST\n");
            ReadUpdateRequestMsg();
            return true;
        case cts::kKeyEvent:
            services.log.Write("<- CTS_KEY_EVENT\n");
            ReadKeyEventMsg();
            return true;
        case cts::kPointerEvent:
            services.log.Write("<- CTS_POINTER_EVENT\n");
            ReadPointerEventMsg();
            return true;
        case cts::kClientCutText:
            services.log.Write("<- CTS_CLIENT_CUT_TEXT\n");
            ReadClientCutTextMsg();
            return true;
        default:
            break;
    }
    if (modernUpdates_ && messageType == qemu::kMessageType) {
        services.log.Write("<- CTS_QEMU\n");
        ReadQemuMessage();
        return true;
    }
    if (modernUpdates_ && messageType == desktop_size::kSetDesktopSize) {
        services.log.Write("<- CTS_SET_DESKTOP_SIZE\n");
        ReadSetDesktopSizeMessage();
        return true;
    }
    for (const IgnoredMessageLog& ignored : kIgnoredMessages) {
        if (ignored.type != messageType) continue;
        services.log.Write(ignored.logLine);
        if (std::optional<ClientMessage> message = ReceiveMessageBody(messageType))
            stream_.Skip(ClientMessageTailLength(*message));
        return true;
    }
    // Anything else: only the type byte is consumed, and the stream is read on from the next byte.
    return false;
}

void ClientConnection::ReadPixelFormatMsg() {
    SetUpdatesEnabled(false);
    const std::optional<ClientMessage> message = ReceiveMessageBody(cts::kSetPixelFormat);
    if (!message) return;
    std::lock_guard<std::mutex> hold(formatLock);
    pendingPixelFormat = std::get<SetPixelFormatMessage>(*message).format;
    pendingFormat = true;
    pixelFormatReceived = true;
}

void ClientConnection::ApplyPendingPixelFormat() {
    PixelFormat applied;
    {
        std::lock_guard<std::mutex> hold(formatLock);
        if (!pendingFormat) return;
        pixelFormat = pendingPixelFormat;
        updatesEnabled.store(true);
        pendingFormat = false;
        applied = pixelFormat;
    }
    services.log.Write(FormatLogLine("#6 bE=%d bPP%d d%d rM%d gM%d bM%d rS%d gS%d bS%d\n",
                                     applied.bigEndian, applied.bitsPerPixel, applied.depth,
                                     applied.redMax, applied.greenMax, applied.blueMax,
                                     applied.redShift, applied.greenShift, applied.blueShift));
}

void ClientConnection::ReadEncodingsMsg() {
    const std::optional<ClientMessage> message = ReceiveMessageBody(cts::kSetEncodings);
    if (!message) return;
    services.log.Write(
        FormatLogLine("#36 ReadEncodingsMsg: %d\n", std::get<SetEncodingsMessage>(*message).count));
    // At most 131,068 bytes: the count is a 16-bit number.
    std::vector<std::uint8_t> list(ClientMessageTailLength(*message));
    if (stream_.ReceiveExact(list.data(), list.size()) != static_cast<long>(list.size())) return;
    if (modernUpdates_) {
        const std::vector<std::int32_t> numbers = DecodeEncodingList(list);
        const EncodeParameters chosen = ParametersFromEncodings(numbers);
        viewerDesktop_.NoteEncodings(numbers);
        desktopSize_.NoteEncodings(numbers);
        {
            std::lock_guard<std::mutex> hold(formatLock);
            viewerParameters_ = chosen;
        }
        services.log.Write(FormatLogLine("#45 Encoding %d, compress level %d, quality level %d\n", chosen.encoding,
                                         chosen.compressLevel, chosen.qualityLevel));
        viewerListsLastRect_.store(EncodingListNames(list, encoding::kLastRect));
        viewerListsDesktopName_.store(EncodingListNames(list, encoding::kDesktopName));
    }
    viewerListsConfiguredEncoding.store(EncodingListNames(list, encoding));
    viewerListsHextile.store(EncodingListNames(list, kEncodingHextile));
    viewerEncodingsKnown.store(true);
}

void ClientConnection::ReadUpdateRequestMsg() {
    const std::optional<ClientMessage> message = ReceiveMessageBody(cts::kFramebufferUpdateRequest);
    if (!message) return;
    if (updateMode == UpdateMode::Requested) {
        const auto& request = std::get<UpdateRequestMessage>(*message);
        updateRequests.Record(request.incremental != 0, request.x, request.y, request.width,
                              request.height, frameBuffer->width, frameBuffer->height);
    }
    // A viewer may keep the format that ServerInit announced and never send SetPixelFormat; its
    // first request is the sign that it wants the screen in that format.
    std::lock_guard<std::mutex> hold(formatLock);
    if (!pixelFormatReceived && !pendingFormat) updatesEnabled.store(true);
}

void ClientConnection::ReadKeyEventMsg() {
    const std::optional<ClientMessage> message = ReceiveMessageBody(cts::kKeyEvent);
    if (!message) return;
    const auto& event = std::get<KeyEventMessage>(*message);
    if (keyInjector) keyInjector->InjectKey(event.key, event.down);
}

void ClientConnection::ReadPointerEventMsg() {
    const std::optional<ClientMessage> message = ReceiveMessageBody(cts::kPointerEvent);
    if (!message) return;
    const auto& event = std::get<PointerEventMessage>(*message);
    if (services.platform.input)
        InjectPointer(*services.platform.input, event.buttonMask, event.x, event.y,
                      frameBuffer->width, frameBuffer->height, lastButtonMask);
}

void ClientConnection::ReadClientCutTextMsg() {
    const std::optional<ClientMessage> message = ReceiveMessageBody(cts::kClientCutText);
    if (!message) return;
    // The modern protocol takes the text into the desktop's clipboard, within its limit.
    if (modernUpdates_) {
        viewerDesktop_.ReceiveCutText(stream_, std::get<ClientCutTextMessage>(*message).length);
        return;
    }
    // The text is read and dropped through a small buffer, whatever length the viewer announces.
    stream_.Skip(ClientMessageTailLength(*message));
}

}  // namespace tessmirel
