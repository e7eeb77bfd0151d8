#include "capture/Rgb565Conversion.h"

namespace tessmirel {

void ConvertBottomUpDibToRgb565(const std::uint8_t* dib, std::int32_t width, std::int32_t height,
                                std::uint8_t* out) {
    if (width <= 0 || height <= 0) return;
    const std::size_t rowLength = DibRowLength(width);
    // The top screen row is the bitmap's last row; each following screen row lies one row
    // length before it, and the filler at the end of each bitmap row is stepped over.
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* pixel = dib + rowLength * static_cast<std::size_t>(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x, pixel += 3, out += 2) {
            const std::uint16_t value = Rgb565FromBgr(pixel[0], pixel[1], pixel[2]);
            out[0] = static_cast<std::uint8_t>(value & 0xFF);
            out[1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
}

}  // namespace tessmirel
