#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Screen.h"

namespace tessmirel {

// Turns pixels of a screen image's own form (platform::ScreenImage) into the Xrgb8888 frame
// form (0x00RRGGBB, least significant byte first): each channel read by its mask; an 8-bit
// channel kept as it is, a narrower one widened by repeating its bits (5-bit 31 becomes 255), a
// wider one rounded to the nearest 8-bit value.
//
// Images of 24 and 32 bits whose channels have 8 bits each (XRGB, XBGR, ARGB and the 24-bit
// bitmap) take loops over blocks of 16 pixels with no table, which the compiler turns into vector
// code; others go pixel by pixel.
class Xrgb8888Converter {
public:
    // Nothing for a layout no screen copy produces (pixel sizes other than 16, 24 and 32 bits,
    // masks that are empty, not contiguous, overlapping or beyond the pixel).
    static std::optional<Xrgb8888Converter> For(const platform::ScreenImage& image);

    // Whether images of `image`'s layout convert the same way (same pixel size, byte order and
    // masks).
    bool SameLayout(const platform::ScreenImage& image) const;
    int BytesPerPixel() const { return bytesPerPixel_; }

    // Converts `count` pixels from `in` (BytesPerPixel() bytes each) to 4-byte pixels at `out`.
    void Convert(const std::uint8_t* in, int count, std::uint8_t* out) const;

private:
    enum class Kind { Shift32, Shift24, General };
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;  // of the mask's lowest bit
        int bits = 0;
        // Channels of up to 8 bits: the channel's value widened to 8 bits.
        std::array<std::uint8_t, 256> widened{};
        std::uint32_t Value(std::uint32_t pixel) const;
    };

    std::uint32_t ReadPixel(const std::uint8_t* at) const;

    Kind kind_ = Kind::General;
    int bitsPerPixel_ = 0;
    int bytesPerPixel_ = 0;
    bool msbFirst_ = false;
    Channel red_;
    Channel green_;
    Channel blue_;
};

}  // namespace tessmirel
