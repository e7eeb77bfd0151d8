#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/PixelFormat.h"

namespace tessmirel {

// A pixel's bytes as they lie in memory, held in an integer (byte i at bits 8i): two pixels
// are the same colour exactly when their keys are equal, whatever the format's byte order.
inline std::uint32_t PixelKey(const std::uint8_t* pixel, int bytesPerPixel) {
    std::uint32_t key = 0;
    for (int i = 0; i < bytesPerPixel; ++i) key |= static_cast<std::uint32_t>(pixel[i]) << (8 * i);
    return key;
}

// The numeric value of a pixel whose bytes are `key`, in the format's byte order.
inline std::uint32_t PixelValue(std::uint32_t key, int bytesPerPixel, bool bigEndian) {
    if (!bigEndian) return key;
    std::uint32_t value = 0;
    for (int i = 0; i < bytesPerPixel; ++i) value = (value << 8) | ((key >> (8 * i)) & 0xFFu);
    return value;
}

// Writes `count` bytes of `key` from byte `first` on.
inline std::uint8_t* PutKeyBytes(std::uint8_t* out, std::uint32_t key, int first, int count) {
    for (int i = first; i < first + count; ++i) *out++ = static_cast<std::uint8_t>(key >> (8 * i));
    return out;
}

// The pixels of one area, copied out as keys row by row into `keys` (width x height of them).
inline void GatherKeys(const std::uint8_t* origin, std::size_t stride, int bytesPerPixel, int x,
                       int y, int width, int height, std::uint32_t* keys) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* pixel =
            origin + static_cast<std::size_t>(y + row) * stride +
            static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel);
        for (int column = 0; column < width; ++column, pixel += bytesPerPixel) {
            *keys++ = PixelKey(pixel, bytesPerPixel);
        }
    }
}

// The 8-bit red, green and blue of a true-colour pixel value: each channel taken through its
// maximum and shift and scaled to 0..255 with rounding (a channel of maximum 0 gives 0).
struct Rgb {
    std::uint8_t red, green, blue;
};

inline std::uint8_t ScaleChannel(std::uint32_t value, unsigned maximum, unsigned shift) {
    if (maximum == 0 || shift >= 32) return 0;
    const std::uint32_t channel = (value >> shift) & maximum;
    return static_cast<std::uint8_t>((channel * 255u + maximum / 2) / maximum);
}

inline Rgb RgbOf(std::uint32_t value, const PixelFormat& format) {
    return {ScaleChannel(value, format.redMax, format.redShift),
            ScaleChannel(value, format.greenMax, format.greenShift),
            ScaleChannel(value, format.blueMax, format.blueShift)};
}

}  // namespace tessmirel
