#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/Screen.h"

namespace tessmirel::platform {

// How the pixels of an X image are laid out: the image's bits per pixel and byte order, and the
// visual's channel masks.
struct X11PixelFormat {
    int bitsPerPixel = 32;  // 16, 24 or 32
    bool msbFirst = false;  // the image's byte order
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
};

// Turns the pixels of a true-colour X image into the 24-bit bitmap a screen copy writes.
// Channels narrower than 8 bits are widened so that dropping their low bits gives them back
// (5 bits v become v * 255 / 31); wider ones keep their high 8 bits.
class X11PixelConverter {
public:
    // Nothing for a layout it cannot convert (other pixel sizes; masks that are empty,
    // not contiguous, overlapping or outside the pixel).
    static std::optional<X11PixelConverter> For(const X11PixelFormat& format);

    // Blue, green, red of one pixel value.
    void Split(std::uint32_t pixel, std::uint8_t& blue, std::uint8_t& green,
               std::uint8_t& red) const;

    // Writes width x height pixels of `image` (rows of bytesPerLine bytes, top row first) into
    // `bitmap`, laid out as `description` says: rows of ((width x 24 + 31) / 32) x 4 bytes,
    // bottom row first when its height is positive. Rows and columns beyond the description
    // are left out.
    void WriteBitmap(const std::uint8_t* image, std::size_t bytesPerLine, int width, int height,
                     const BitmapDescription& description, std::uint8_t* bitmap) const;

private:
    struct Channel {
        int shift = 0;
        int bits = 0;
        std::array<std::uint8_t, 256> widen{};  // for channels of up to 8 bits
        std::uint8_t Value(std::uint32_t pixel, std::uint32_t mask) const;
    };

    std::uint32_t ReadPixel(const std::uint8_t* at) const;

    X11PixelFormat format_;
    Channel red_;
    Channel green_;
    Channel blue_;
};

}  // namespace tessmirel::platform
