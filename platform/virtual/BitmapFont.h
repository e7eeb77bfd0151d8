#pragma once

#include <array>
#include <cstdint>

namespace tessmirel::platform {

// The built-in desktop's font: 5 x 7 pixel glyphs for the printable ASCII characters 32 to 126,
// drawn in cells of 6 x 9 pixels (a column and two rows of spacing).
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 9;

// Seven rows from the top; bit 4 of each row is the leftmost pixel.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// The glyph of a printable character; any other character shows as a hollow box.
const Glyph& GlyphFor(char character);

}  // namespace tessmirel::platform
