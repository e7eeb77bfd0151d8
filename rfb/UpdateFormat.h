#pragma once

#include <cstdint>

#include "encode/PixelFormat.h"

namespace tessmirel {

// What, besides the frame, decides the bytes of a whole-screen update: the fields of the pixel
// format that the translation reads, and the encoding the header names.
struct UpdateFormat {
    std::uint8_t bitsPerPixel = 16;
    std::uint8_t bigEndian = 0;
    std::uint16_t redMax = 31;
    std::uint16_t greenMax = 31;
    std::uint16_t blueMax = 31;
    std::uint8_t redShift = 11;
    std::uint8_t greenShift = 6;
    std::uint8_t blueShift = 0;
    std::uint8_t encoding = 0;

    bool operator==(const UpdateFormat&) const = default;
    static UpdateFormat Of(const PixelFormat& format, std::uint8_t encoding);
    int BytesPerPixel() const { return bitsPerPixel / 8; }
};

}  // namespace tessmirel
