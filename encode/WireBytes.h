#pragma once

#include <cstdint>
#include <vector>

namespace tessmirel {

// Big-endian numbers and the 12-byte rectangle header, appended to a byte vector.
inline void AppendU8(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
}

inline void AppendU16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    AppendU16(out, value >> 16);
    AppendU16(out, value & 0xFFFFu);
}

// x, y, width, height (each 16-bit) and the encoding number (32-bit, two's complement).
inline void AppendRectangleHeader(std::vector<std::uint8_t>& out, int x, int y, int width,
                                  int height, std::int32_t encoding) {
    AppendU16(out, static_cast<unsigned>(x));
    AppendU16(out, static_cast<unsigned>(y));
    AppendU16(out, static_cast<unsigned>(width));
    AppendU16(out, static_cast<unsigned>(height));
    AppendU32(out, static_cast<std::uint32_t>(encoding));
}

}  // namespace tessmirel
