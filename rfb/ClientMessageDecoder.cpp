#include "rfb/ClientMessageDecoder.h"

namespace tessmirel {

namespace {

// Bodies of the ignored 3.4-dialect messages that have no length field.
struct IgnoredBody {
    std::uint8_t type;
    std::uint8_t length;
};

constexpr IgnoredBody kIgnoredBodies[] = {
    {cts::kSetScale, 3},      {cts::kSetServerInput, 3},         {cts::kSetSingleWindow, 5},
    {cts::kTextChat, kTextChatBodyLength}, {cts::kKeepAlive, 0}, {cts::kSetScaleFactor, 3},
};

std::uint16_t Big16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint32_t Big32(const std::uint8_t* bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

PixelFormat DecodePixelFormat(const std::uint8_t* wire) {
    PixelFormat format;
    format.bitsPerPixel = wire[0];
    format.depth = wire[1];
    format.bigEndian = wire[2];
    format.trueColour = wire[3];
    format.redMax = Big16(wire + 4);
    format.greenMax = Big16(wire + 6);
    format.blueMax = Big16(wire + 8);
    format.redShift = wire[10];
    format.greenShift = wire[11];
    format.blueShift = wire[12];
    return format;
}

// `body` has the length that ClientMessageBodyLength gives for `type`.
ClientMessage DecodeKnown(std::uint8_t type, const std::uint8_t* body) {
    switch (type) {
        case cts::kSetPixelFormat:
            return SetPixelFormatMessage{DecodePixelFormat(body + 3)};
        case cts::kFixColourMapEntries:
            return FixColourMapEntriesMessage{};
        case cts::kSetEncodings:
            return SetEncodingsMessage{static_cast<std::int16_t>(Big16(body + 1))};
        case cts::kFramebufferUpdateRequest:
            return UpdateRequestMessage{body[0], Big16(body + 1), Big16(body + 3), Big16(body + 5),
                                        Big16(body + 7)};
        case cts::kKeyEvent:
            return KeyEventMessage{body[0], Big32(body + 3)};
        case cts::kPointerEvent:
            return PointerEventMessage{body[0], Big16(body + 1), Big16(body + 3)};
        case cts::kClientCutText:
            return ClientCutTextMessage{Big32(body + 3)};
        case cts::kTextChat:
            return IgnoredMessage{type, Big32(body + 3)};
        default:
            return IgnoredMessage{type, 0};
    }
}

}  // namespace

std::optional<std::size_t> ClientMessageBodyLength(std::uint8_t type) {
    switch (type) {
        case cts::kSetPixelFormat: return kSetPixelFormatBodyLength;
        case cts::kFixColourMapEntries: return 0;
        case cts::kSetEncodings: return kSetEncodingsBodyLength;
        case cts::kFramebufferUpdateRequest: return kUpdateRequestBodyLength;
        case cts::kKeyEvent: return kKeyEventBodyLength;
        case cts::kPointerEvent: return kPointerEventBodyLength;
        case cts::kClientCutText: return kClientCutTextBodyLength;
        default: break;
    }
    for (const IgnoredBody& ignored : kIgnoredBodies)
        if (ignored.type == type) return ignored.length;
    return std::nullopt;
}

std::optional<ClientMessage> DecodeClientMessage(std::uint8_t type,
                                                 std::span<const std::uint8_t> body) {
    const std::optional<std::size_t> length = ClientMessageBodyLength(type);
    if (!length || body.size() != *length) return std::nullopt;
    return DecodeKnown(type, body.data());
}

std::uint64_t ClientMessageTailLength(const ClientMessage& message) {
    if (const auto* encodings = std::get_if<SetEncodingsMessage>(&message))
        return encodings->count > 0 ? 4 * static_cast<std::uint64_t>(encodings->count) : 0;
    if (const auto* cutText = std::get_if<ClientCutTextMessage>(&message)) return cutText->length;
    if (const auto* ignored = std::get_if<IgnoredMessage>(&message))
        return ignored->length < kTextChatFirstControlLength ? ignored->length : 0;
    return 0;
}

bool EncodingListNames(std::span<const std::uint8_t> list, std::int32_t encoding) {
    for (std::size_t offset = 0; offset + 4 <= list.size(); offset += 4)
        if (static_cast<std::int32_t>(Big32(list.data() + offset)) == encoding) return true;
    return false;
}

std::vector<std::int32_t> DecodeEncodingList(std::span<const std::uint8_t> list) {
    std::vector<std::int32_t> numbers;
    numbers.reserve(list.size() / 4);
    for (std::size_t offset = 0; offset + 4 <= list.size(); offset += 4)
        numbers.push_back(static_cast<std::int32_t>(Big32(list.data() + offset)));
    return numbers;
}

}  // namespace tessmirel
