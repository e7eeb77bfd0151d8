#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessmirel {

// The Extended Clipboard pseudo-encoding: cut-text messages whose length word is negative carry
// a flags word and, for "provide", a zlib stream with the text as UTF-8 (CRLF lines, a closing
// NUL). Only the text format is spoken here. Values and their encoding; every decoder accepts
// any bytes and allocates no more than its limits.
namespace clipboard {
inline constexpr std::int32_t kPseudoEncoding = static_cast<std::int32_t>(0xC0A1E5CEu);
inline constexpr std::uint32_t kText = 1u << 0;
inline constexpr std::uint32_t kFormatMask = 0xFFFFu;
inline constexpr std::uint32_t kCaps = 1u << 24;
inline constexpr std::uint32_t kRequest = 1u << 25;
inline constexpr std::uint32_t kPeek = 1u << 26;
inline constexpr std::uint32_t kNotify = 1u << 27;
inline constexpr std::uint32_t kProvide = 1u << 28;
inline constexpr std::uint32_t kActionMask = 0xFF000000u;
}  // namespace clipboard

struct ExtendedClipboardMessage {
    std::uint32_t flags = 0;
    // caps: the largest unsolicited size of each format whose bit is set, lowest bit first.
    std::vector<std::uint32_t> sizes;
    // provide: the text, when the provide carried text, with LF lines and no closing NUL.
    std::optional<std::string> text;

    // A caps message also names the actions its sender takes, so its own bit decides.
    std::uint32_t Action() const {
        return (flags & clipboard::kCaps) != 0 ? clipboard::kCaps : flags & clipboard::kActionMask;
    }
    bool HasText() const { return (flags & clipboard::kText) != 0; }
};

// Decodes an extended payload (the bytes after the negative length). Nullopt when it is cut
// short, names no single action, or a provide's text is larger than `textLimit` or its stream
// is broken: the caller drops the message.
std::optional<ExtendedClipboardMessage> DecodeExtendedClipboard(std::span<const std::uint8_t> payload,
                                                                std::size_t textLimit);

// The payloads the server sends.
std::vector<std::uint8_t> EncodeClipboardCaps(std::uint32_t textLimit);
std::vector<std::uint8_t> EncodeClipboardAction(std::uint32_t action);  // request, peek or notify of text
// Text with LF lines; nullopt when compression fails.
std::optional<std::vector<std::uint8_t>> EncodeClipboardProvide(std::string_view utf8);

// ServerCutText (message type 3): classic Latin-1 text, and the extended form of a payload.
std::vector<std::uint8_t> ServerCutTextMessage(std::string_view latin1);
std::vector<std::uint8_t> ServerExtendedClipboardMessage(std::span<const std::uint8_t> payload);

}  // namespace tessmirel
