#include "capture/Rgb565Conversion.h"

namespace tessmirel {

void ConvertBottomUpDibToRgb565(const std::uint8_t* dib, std::int32_t width, std::int32_t height,
                                std::uint8_t* out) {
    if (width <= 0 || height <= 0) return;
    const std::size_t rowLength = DibRowLength(width);
    const std::size_t columns = static_cast<std::size_t>(width);
    // The top screen row is the bitmap's last row; each following screen row lies one row
    // length before it, and the filler at the end of each bitmap row is stepped over.
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* in =
            dib + rowLength * static_cast<std::size_t>(height - 1 - y);
        std::uint8_t* row = out + columns * 2 * static_cast<std::size_t>(y);
        for (std::size_t x = 0; x < columns; ++x) {
            const std::uint16_t value = Rgb565FromBgr(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
            row[2 * x] = static_cast<std::uint8_t>(value & 0xFF);
            row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
}

}  // namespace tessmirel
