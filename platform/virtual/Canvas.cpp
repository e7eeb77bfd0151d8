#include "platform/virtual/Canvas.h"

#include <algorithm>
#include <cstddef>

#include "platform/virtual/BitmapFont.h"

namespace tessmirel::platform {

void Canvas::Set(int x, int y, std::uint16_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x] = colour;
}

void Canvas::Fill(int x, int y, int width, int height, std::uint16_t colour) {
    // Clip in 64 bits: x + width may not fit in an int.
    const long long left = std::max<long long>(0, x);
    const long long top = std::max<long long>(0, y);
    const long long right = std::min<long long>(width_, static_cast<long long>(x) + width);
    const long long bottom = std::min<long long>(height_, static_cast<long long>(y) + height);
    for (long long row = top; row < bottom; ++row) {
        std::uint16_t* line = pixels_ + static_cast<std::size_t>(row) * width_;
        std::fill(line + left, line + std::max(left, right), colour);
    }
}

void Canvas::Text(int x, int y, std::string_view text, std::uint16_t colour) {
    for (char character : text) {
        const Glyph& glyph = GlyphFor(character);
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column)
                if (glyph[row] & (0x10 >> column)) Set(x + column, y + row, colour);
        x += kCellWidth;
        if (x >= width_) return;
    }
}

}  // namespace tessmirel::platform
