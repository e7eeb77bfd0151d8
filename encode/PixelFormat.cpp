#include "encode/PixelFormat.h"

namespace tessmirel {

std::array<std::uint8_t, 16> PixelFormat::ToWire() const {
    return {bitsPerPixel,
            depth,
            bigEndian,
            trueColour,
            static_cast<std::uint8_t>(redMax >> 8),
            static_cast<std::uint8_t>(redMax),
            static_cast<std::uint8_t>(greenMax >> 8),
            static_cast<std::uint8_t>(greenMax),
            static_cast<std::uint8_t>(blueMax >> 8),
            static_cast<std::uint8_t>(blueMax),
            redShift,
            greenShift,
            blueShift,
            0,
            0,
            0};
}

}  // namespace tessmirel
