#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "capture/ScreenRect.h"

namespace tessmirel {

// The one writer of big-endian wire numbers: every multi-byte number of an RFB message goes out
// most significant byte first (pixels are the translation's business, not this one's).

inline std::array<std::uint8_t, 4> BigEndian32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

inline void AppendU8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

inline void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const std::array<std::uint8_t, 4> bytes = BigEndian32(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline constexpr std::size_t kRectangleHeaderLength = 12;

// The 12-byte rectangle header of a FramebufferUpdate: position and size (low 16 bits each)
// and the encoding (or pseudo-encoding) number.
inline void AppendRectangleHeader(std::vector<std::uint8_t>& out, const ScreenRect& rect,
                                  std::int32_t encoding) {
    AppendU16(out, static_cast<std::uint16_t>(rect.x));
    AppendU16(out, static_cast<std::uint16_t>(rect.y));
    AppendU16(out, static_cast<std::uint16_t>(rect.width));
    AppendU16(out, static_cast<std::uint16_t>(rect.height));
    AppendU32(out, static_cast<std::uint32_t>(encoding));
}

// The 4-byte FramebufferUpdate message header: type 0, padding, the rectangle count.
inline std::array<std::uint8_t, 4> UpdateMessageHeader(std::uint16_t rectangles) {
    return {0, 0, static_cast<std::uint8_t>(rectangles >> 8), static_cast<std::uint8_t>(rectangles)};
}

}  // namespace tessmirel
