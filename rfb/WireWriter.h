#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "encode/WireBytes.h"

namespace tessmirel {

// Big-endian numbers of the connection's own messages, beside encode/WireBytes.h (the appending
// writer and the rectangle header, which the encoders and the connection share).

inline std::array<std::uint8_t, 4> BigEndian32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// The 4-byte FramebufferUpdate message header: type 0, padding, the rectangle count.
inline std::array<std::uint8_t, 4> UpdateMessageHeader(std::uint16_t rectangles) {
    return {0, 0, static_cast<std::uint8_t>(rectangles >> 8),
            static_cast<std::uint8_t>(rectangles)};
}

}  // namespace tessmirel
