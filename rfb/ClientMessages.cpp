// The client-to-server messages: one handler per type, each acting only on a message whose
// fields have all arrived.
#include <cstdint>

#include "encode/EncodeRectangle.h"
#include "rfb/ClientConnection.h"
#include "rfb/PointerInjection.h"
#include "server/DebugLog.h"

namespace tessmirel {

namespace {

// Viewers of the 3.4 dialect send these although the server never asked for them. Each is read
// whole so that its body is not taken for further messages (which would inject keys and pointer
// moves that nobody made), and nothing is done with it. `bodyLength` excludes the type byte.
struct IgnoredMessage {
    std::uint8_t type;
    std::uint8_t bodyLength;
    const char* logLine;
};

constexpr IgnoredMessage kIgnoredMessages[] = {
    {8, 3, "<- CTS_SET_SCALE: ignored\n"},
    {9, 3, "<- CTS_SET_SERVER_INPUT: ignored\n"},
    {10, 5, "<- CTS_SET_SW: ignored\n"},
    {11, 7, "<- CTS_TEXT_CHAT: ignored\n"},
    {13, 0, "<- CTS_KEEP_ALIVE: ignored\n"},
    {15, 3, "<- CTS_SET_SCALE_FACTOR: ignored\n"},
};

constexpr std::uint8_t kTextChatType = 11;
// Text chat lengths at and above this value are control codes that carry no text.
constexpr std::uint32_t kTextChatFirstControlLength = 0xFFFFFFFD;

}  // namespace

bool ClientConnection::DispatchMessage(std::uint8_t& messageType) {
    if (!ReadU8(messageType)) return false;
    switch (messageType) {
        case 0:
            services.log.Write("<- CTS_SET_PIXELFORMAT\n");
            ReadPixelFormatMsg();
            return true;
        case 1:
            services.log.Write("<- CTS_FIX_COLORMAPENTRIES\n");
            ReadFixColourMapEntriesMsg();
            return true;
        case 2:
            services.log.Write("<- CTS_SET_ENCODINGS\n");
            ReadEncodingsMsg();
            return true;
        case 3:
            services.log.Write("<- CTS_FRAMEBUFFER_UPDATE_REQUEST\n");
            ReadUpdateRequestMsg();
            return true;
        case 4:
            services.log.Write("<- CTS_KEY_EVENT\n");
            ReadKeyEventMsg();
            return true;
        case 5:
            services.log.Write("<- CTS_POINTER_EVENT\n");
            ReadPointerEventMsg();
            return true;
        case 6:
            services.log.Write("<- CTS_CLIENT_CUT_TEXT\n");
            ReadClientCutTextMsg();
            return true;
        default:
            break;
    }
    for (const IgnoredMessage& ignored : kIgnoredMessages) {
        if (ignored.type != messageType) continue;
        services.log.Write(ignored.logLine);
        if (messageType == kTextChatType) {
            std::uint8_t padding[3];
            std::uint32_t length = 0;
            if (ReceiveExact(padding, 3) != 3 || !ReadU32(length)) return true;
            if (length < kTextChatFirstControlLength) Skip(length);
            return true;
        }
        Skip(ignored.bodyLength);
        return true;
    }
    // Anything else: only the type byte is consumed, and the stream is read on from the next byte.
    return false;
}

bool ClientConnection::ReadPixelFormatMsg() {
    SetUpdatesEnabled(false);
    std::uint8_t padding[3];
    PixelFormat format;
    if (ReceiveExact(padding, 3) != 3) return true;
    if (!ReadU8(format.bitsPerPixel) || !ReadU8(format.depth) || !ReadU8(format.bigEndian) ||
        !ReadU8(format.trueColour) || !ReadU16(format.redMax) || !ReadU16(format.greenMax) ||
        !ReadU16(format.blueMax) || !ReadU8(format.redShift) || !ReadU8(format.greenShift) ||
        !ReadU8(format.blueShift) || ReceiveExact(padding, 3) != 3)
        return true;
    std::lock_guard<std::mutex> hold(formatLock);
    pendingPixelFormat = format;
    pendingFormat = true;
    pixelFormatReceived = true;
    return true;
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

bool ClientConnection::ReadFixColourMapEntriesMsg() { return true; }

bool ClientConnection::ReadEncodingsMsg() {
    std::uint8_t padding = 0;
    std::uint16_t rawCount = 0;
    if (!ReadU8(padding) || !ReadU16(rawCount)) return true;
    auto count = static_cast<std::int16_t>(rawCount);
    services.log.Write(FormatLogLine("#36 ReadEncodingsMsg: %d\n", count));
    bool listsConfigured = false;
    bool listsHextile = false;
    for (int i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        if (!ReadU32(type)) return true;
        if (static_cast<std::int32_t>(type) == encoding) listsConfigured = true;
        if (type == kEncodingHextile) listsHextile = true;
    }
    viewerListsConfiguredEncoding.store(listsConfigured);
    viewerListsHextile.store(listsHextile);
    viewerEncodingsKnown.store(true);
    return true;
}

bool ClientConnection::ReadUpdateRequestMsg() {
    std::uint8_t incremental = 0;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    if (!ReadU8(incremental) || !ReadU16(x) || !ReadU16(y) || !ReadU16(width) || !ReadU16(height))
        return true;
    // A viewer may keep the format that ServerInit announced and never send SetPixelFormat; its
    // first request is the sign that it wants the screen in that format.
    std::lock_guard<std::mutex> hold(formatLock);
    if (!pixelFormatReceived && !pendingFormat) updatesEnabled.store(true);
    return true;
}

bool ClientConnection::ReadKeyEventMsg() {
    std::uint8_t down = 0;
    std::uint8_t padding[2];
    std::uint32_t key = 0;
    if (!ReadU8(down) || ReceiveExact(padding, 2) != 2 || !ReadU32(key)) return true;
    if (keyInjector) keyInjector->InjectKey(key, down);
    return true;
}

bool ClientConnection::ReadPointerEventMsg() {
    std::uint8_t mask = 0;
    std::uint16_t x = 0, y = 0;
    if (!ReadU8(mask) || !ReadU16(x) || !ReadU16(y)) return true;
    if (services.platform.input)
        InjectPointer(*services.platform.input, mask, x, y, frameBuffer->width, frameBuffer->height,
                      lastButtonMask);
    return true;
}

bool ClientConnection::ReadClientCutTextMsg() {
    std::uint8_t padding[3];
    std::uint32_t length = 0;
    if (ReceiveExact(padding, 3) != 3 || !ReadU32(length)) return true;
    // The text is read and dropped through a small buffer, whatever length the viewer announces.
    Skip(length);
    return true;
}

}  // namespace tessmirel
