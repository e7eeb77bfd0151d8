#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include <variant>

#include "encode/PixelFormat.h"

namespace tessmirel {

// The client-to-server messages as values, decoded from the bytes that follow their type byte.
// The socket code reads the type byte, then exactly ClientMessageBodyLength(type) bytes, and
// hands them to DecodeClientMessage; a message with a tail (SetEncodings, ClientCutText, text
// chat) then names in ClientMessageTailLength how many bytes still follow. Every function here is
// pure and safe on any input of the stated length.

// Type bytes of the client messages.
namespace cts {
inline constexpr std::uint8_t kSetPixelFormat = 0;
inline constexpr std::uint8_t kFixColourMapEntries = 1;
inline constexpr std::uint8_t kSetEncodings = 2;
inline constexpr std::uint8_t kFramebufferUpdateRequest = 3;
inline constexpr std::uint8_t kKeyEvent = 4;
inline constexpr std::uint8_t kPointerEvent = 5;
inline constexpr std::uint8_t kClientCutText = 6;
// The 3.4 dialect's messages that are read whole and ignored.
inline constexpr std::uint8_t kSetScale = 8;
inline constexpr std::uint8_t kSetServerInput = 9;
inline constexpr std::uint8_t kSetSingleWindow = 10;
inline constexpr std::uint8_t kTextChat = 11;
inline constexpr std::uint8_t kKeepAlive = 13;
inline constexpr std::uint8_t kSetScaleFactor = 15;
}  // namespace cts

// The fixed part of each body: the bytes after the type byte up to any tail.
inline constexpr std::size_t kSetPixelFormatBodyLength = 19;   // 3 padding, 16 PixelFormat
inline constexpr std::size_t kSetEncodingsBodyLength = 3;      // 1 padding, 2 count
inline constexpr std::size_t kUpdateRequestBodyLength = 9;     // incremental, x, y, w, h
inline constexpr std::size_t kKeyEventBodyLength = 7;          // down, 2 padding, key
inline constexpr std::size_t kPointerEventBodyLength = 5;      // mask, x, y
inline constexpr std::size_t kClientCutTextBodyLength = 7;     // 3 padding, length
inline constexpr std::size_t kTextChatBodyLength = 7;          // 3 padding, length
// The longest fixed part of any type.
inline constexpr std::size_t kMaxClientMessageBodyLength = kSetPixelFormatBodyLength;

// Text chat lengths at and above this value are control codes that carry no text.
inline constexpr std::uint32_t kTextChatFirstControlLength = 0xFFFFFFFD;

struct SetPixelFormatMessage {
    PixelFormat format;
    bool operator==(const SetPixelFormatMessage&) const = default;
};
struct FixColourMapEntriesMessage {
    bool operator==(const FixColourMapEntriesMessage&) const = default;
};
struct SetEncodingsMessage {
    // Signed, as the log shows it: 32768 and more read as negative and announce no list.
    std::int16_t count = 0;
    bool operator==(const SetEncodingsMessage&) const = default;
};
struct UpdateRequestMessage {
    std::uint8_t incremental = 0;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const UpdateRequestMessage&) const = default;
};
struct KeyEventMessage {
    std::uint8_t down = 0;
    std::uint32_t key = 0;
    bool operator==(const KeyEventMessage&) const = default;
};
struct PointerEventMessage {
    std::uint8_t buttonMask = 0;
    std::uint16_t x = 0, y = 0;
    bool operator==(const PointerEventMessage&) const = default;
};
struct ClientCutTextMessage {
    std::uint32_t length = 0;
    bool operator==(const ClientCutTextMessage&) const = default;
};
// One of the 3.4 dialect's messages that the server reads and drops; `length` is the text
// chat's length field (0 for the others).
struct IgnoredMessage {
    std::uint8_t type = 0;
    std::uint32_t length = 0;
    bool operator==(const IgnoredMessage&) const = default;
};

using ClientMessage =
    std::variant<SetPixelFormatMessage, FixColourMapEntriesMessage, SetEncodingsMessage,
                 UpdateRequestMessage, KeyEventMessage, PointerEventMessage, ClientCutTextMessage,
                 IgnoredMessage>;

// The length of the fixed part that follows `type`; nullopt for a type the dispatcher does not
// know, of which only the type byte is consumed (7, the file transfer, is one of those here).
std::optional<std::size_t> ClientMessageBodyLength(std::uint8_t type);

// The message of a known type from exactly ClientMessageBodyLength(type) bytes; nullopt for an
// unknown type or a body of another length. Padding is ignored; no value is validated.
std::optional<ClientMessage> DecodeClientMessage(std::uint8_t type,
                                                 std::span<const std::uint8_t> body);

// The bytes that follow the fixed part: 4 per encoding of a positive SetEncodings count (at most
// 131,068, so the list may be read whole), the ClientCutText length (up to 4 GiB: read and
// dropped piece by piece, never sized into one buffer), a text chat's length below the control
// codes; 0 for everything else.
std::uint64_t ClientMessageTailLength(const ClientMessage& message);

// The 32-bit encoding types of a SetEncodings tail, big-endian: whether `encoding` is among
// them. A partial last type is not counted.
bool EncodingListNames(std::span<const std::uint8_t> list, std::int32_t encoding);
// The encoding numbers of a SetEncodings list, in the viewer's order; a partial last number is
// dropped.
std::vector<std::int32_t> DecodeEncodingList(std::span<const std::uint8_t> list);

}  // namespace tessmirel
