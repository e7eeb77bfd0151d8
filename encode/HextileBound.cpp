#include "encode/HextileBound.h"

#include <algorithm>
#include <limits>

namespace tessmirel {

std::size_t HextileTileWorstCase(int bytesPerPixel, int pixelCount) {
    const std::size_t p = static_cast<std::size_t>(bytesPerPixel);
    const std::size_t n = static_cast<std::size_t>(pixelCount);
    const std::size_t raw = 1 + n * p;
    // Subencoding, background, count, then at most 127 coloured subrectangles (the background
    // covers at least one pixel); the 128th sends the tile raw before it is written.
    const std::size_t coloured = 2 + p + std::min<std::size_t>(127, n - 1) * (p + 2);
    // Subencoding, both colours, count, then one 2-byte subrectangle per foreground pixel at
    // most, and the background is never the rarer colour.
    const std::size_t twoColours = 2 + 2 * p + n;
    return std::max({raw, coloured, twoColours});
}

namespace {

// Saturating arithmetic: a bound too large for size_t stays the largest size, which no
// allocation can satisfy, instead of wrapping round to a small one.
std::size_t Multiply(std::size_t a, std::size_t b) {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) {
        return std::numeric_limits<std::size_t>::max();
    }
    return a * b;
}

std::size_t Add(std::size_t a, std::size_t b) {
    return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max()
                                                           : a + b;
}

}  // namespace

std::size_t HextileWorstCaseSize(int bytesPerPixel, int width, int height) {
    if (bytesPerPixel <= 0 || width <= 0 || height <= 0) return 0;
    const std::size_t columns = static_cast<std::size_t>(width / 16);
    const std::size_t rows = static_cast<std::size_t>(height / 16);
    const int restWidth = width % 16;
    const int restHeight = height % 16;
    std::size_t total = Multiply(Multiply(columns, rows), HextileTileWorstCase(bytesPerPixel, 256));
    if (restWidth != 0) {
        total = Add(total, Multiply(rows, HextileTileWorstCase(bytesPerPixel, restWidth * 16)));
    }
    if (restHeight != 0) {
        total = Add(total, Multiply(columns, HextileTileWorstCase(bytesPerPixel, 16 * restHeight)));
    }
    if (restWidth != 0 && restHeight != 0) {
        total = Add(total, HextileTileWorstCase(bytesPerPixel, restWidth * restHeight));
    }
    return total;
}

}  // namespace tessmirel
