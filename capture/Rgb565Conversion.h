#pragma once

#include <cstddef>
#include <cstdint>

namespace tessmirel {

// Bytes in one row of a 24-bit device-independent bitmap: three bytes a pixel, padded with
// filler to a multiple of 4.
constexpr std::size_t DibRowLength(std::int32_t width) {
    return ((static_cast<std::size_t>(width) * 24 + 31) & ~std::size_t{31}) / 8;
}

// One pixel of the bitmap (blue, green, red) as RGB565; the low bits are dropped, not rounded.
constexpr std::uint16_t Rgb565FromBgr(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return static_cast<std::uint16_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3));
}

// Converts a bottom-up 24-bit bitmap of width x height pixels (rows of DibRowLength(width)
// bytes, the top screen row stored last) into `out`: RGB565, least significant byte first,
// packed rows from the top. `dib` holds DibRowLength(width) x height bytes, `out` width x
// height x 2.
void ConvertBottomUpDibToRgb565(const std::uint8_t* dib, std::int32_t width, std::int32_t height,
                                std::uint8_t* out);

}  // namespace tessmirel
