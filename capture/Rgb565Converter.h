#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Screen.h"

namespace tessmirel {

// Turns pixels of a screen image's own form (platform::ScreenImage) into the framebuffer pixel
// form (RGB565, least significant byte first), with the same result the screen copy has always
// had through its 24-bit bitmap: each channel read by its mask; a channel narrower than 8 bits
// widened to 8 so that dropping its low bits gives it back (v x 255 / max); a wider one cut to
// its high 8 bits; then the 8-bit values reduced as Rgb565FromBgr() does.
//
// Common layouts take loops over blocks of 16 pixels with no table, which the compiler turns
// into vector code: RGB565 itself (a copy), and 24- and 32-bit pixels whose channels have at
// least 8 bits. Others go pixel by pixel through per-channel tables.
class Rgb565Converter {
public:
    // Nothing for a layout no screen copy produces (pixel sizes other than 16, 24 and 32 bits,
    // masks that are empty, not contiguous, overlapping or beyond the pixel).
    static std::optional<Rgb565Converter> For(const platform::ScreenImage& image);

    // Whether images of `image`'s layout convert the same way (same pixel size, byte order and
    // masks).
    bool SameLayout(const platform::ScreenImage& image) const;
    int BytesPerPixel() const { return bytesPerPixel_; }
    // The image is RGB565 stored least significant byte first: conversion is a copy.
    bool IsIdentity() const { return kind_ == Kind::Identity; }

    // Converts `count` pixels from `in` (BytesPerPixel() bytes each) to 2-byte pixels at `out`.
    void Convert(const std::uint8_t* in, int count, std::uint8_t* out) const;

private:
    enum class Kind { Identity, Shift32, Shift24, General };
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;  // of the mask's lowest bit
        int bits = 0;
        // Shift path: where the channel's top bits start, for a field of `keep` bits.
        int from = 0;
        // General path (channels of up to 8 bits): the channel's value already placed in the
        // RGB565 word.
        std::array<std::uint16_t, 256> placed{};
    };

    std::uint32_t ReadPixel(const std::uint8_t* at) const;
    std::uint16_t Part(const Channel& channel, std::uint32_t pixel, int keep, int place) const;

    Kind kind_ = Kind::General;
    int bitsPerPixel_ = 0;
    int bytesPerPixel_ = 0;
    bool msbFirst_ = false;
    Channel red_;
    Channel green_;
    Channel blue_;
};

}  // namespace tessmirel
