#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessmirel {

// Tight's compact length: 7 bits per byte, least significant first, the top bit set on every
// byte but the last; at most 3 bytes, so lengths up to 2^22 - 1.
inline constexpr std::size_t kTightMaxLength = (std::size_t{1} << 22) - 1;

inline void AppendTightLength(std::vector<std::uint8_t>& out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
    } else if (length < 0x4000) {
        out.push_back(static_cast<std::uint8_t>((length & 0x7F) | 0x80));
        out.push_back(static_cast<std::uint8_t>(length >> 7));
    } else {
        out.push_back(static_cast<std::uint8_t>((length & 0x7F) | 0x80));
        out.push_back(static_cast<std::uint8_t>(((length >> 7) & 0x7F) | 0x80));
        out.push_back(static_cast<std::uint8_t>(length >> 14));
    }
}

}  // namespace tessmirel
