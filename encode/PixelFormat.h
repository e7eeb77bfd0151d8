#pragma once

#include <array>
#include <cstdint>

namespace tessmirel {

// The RFB PIXEL_FORMAT record; 16 bytes on the wire, the maxima big-endian.
struct PixelFormat {
    std::uint8_t bitsPerPixel = 16;
    std::uint8_t depth = 15;
    std::uint8_t bigEndian = 0;
    std::uint8_t trueColour = 1;
    std::uint16_t redMax = 31;
    std::uint16_t greenMax = 31;
    std::uint16_t blueMax = 31;
    std::uint8_t redShift = 11;
    std::uint8_t greenShift = 6;
    std::uint8_t blueShift = 0;

    bool operator==(const PixelFormat&) const = default;

    std::array<std::uint8_t, 16> ToWire() const;
};

// The format every connection starts with and that ServerInit announces.
inline constexpr PixelFormat kDefaultPixelFormat{};

}  // namespace tessmirel
