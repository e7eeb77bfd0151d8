#pragma once

// The per-tile steps of the Hextile encoder, for pixel values of 1, 2 or 4 bytes held in
// their native integer type. Internal to encode/.
//
// The steps are the plain ones (a single classifying pass, greedy subrectangles in row order
// with a coverage map); the code takes shortcuts that give the same bytes faster: it scans
// runs of pixels in blocks the compiler can vectorise, keeps two-colour tiles as one bit per
// pixel, and sends a coloured tile raw at once when it provably needs 128 subrectangles.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessmirel::hextile {

inline constexpr int kTileSize = 16;
inline constexpr int kMaxTilePixels = kTileSize * kTileSize;

// Subencoding bits of a tile's first byte.
inline constexpr std::uint8_t kRaw = 0x01;
inline constexpr std::uint8_t kBackgroundSpecified = 0x02;
inline constexpr std::uint8_t kForegroundSpecified = 0x04;
inline constexpr std::uint8_t kAnySubrects = 0x08;
inline constexpr std::uint8_t kSubrectsColoured = 0x10;

// A tile of more than two colours carries at most 127 subrectangles, one of two colours at
// most 254; the next one sends the tile raw.
inline constexpr int kColouredSubrectLimit = 128;
inline constexpr int kTwoColourSubrectLimit = 255;

template <typename Pixel>
struct TileColours {
    bool solid = true;
    bool twoColour = true;
    Pixel background{};
    Pixel foreground{};
};

// Length of the run of `colour` from `start`, whole blocks of 16 first.
template <typename Pixel>
int RunLength(const Pixel* pixels, int start, int count, Pixel colour) {
    int i = start;
    for (; i + 16 <= count; i += 16) {
        Pixel difference = 0;
        for (int j = 0; j < 16; ++j) difference |= static_cast<Pixel>(pixels[i + j] ^ colour);
        if (difference != 0) break;
    }
    while (i < count && pixels[i] == colour) ++i;
    return i - start;
}

// Whether a full tile is all `colour`: one reduction over the whole tile, which the compiler
// vectorises, since most tiles of a screen are solid.
template <typename Pixel>
bool IsSolid(const Pixel* pixels, Pixel colour) {
    Pixel difference = 0;
    for (int i = 0; i < kMaxTilePixels; ++i) difference |= static_cast<Pixel>(pixels[i] ^ colour);
    return difference == 0;
}

// One pass in row order that stops at the first pixel of a third colour. The background is
// the more frequent of the first two colours in the pixels passed; a tie goes to the colour
// seen second.
template <typename Pixel>
TileColours<Pixel> ClassifyTile(const Pixel* pixels, int count) {
    TileColours<Pixel> result;
    if (count <= 0) return result;
    const Pixel first = pixels[0];
    if (count == kMaxTilePixels && IsSolid(pixels, first)) {
        result.background = first;
        return result;
    }
    int i = RunLength(pixels, 0, count, first);
    if (i == count) {
        result.background = first;
        return result;
    }
    result.solid = false;
    const Pixel second = pixels[i];
    int firstCount = i;
    int secondCount = 0;
    // Blocks of two colours only, counted without branches; the block that holds a third
    // colour, and the tail, go pixel by pixel.
    for (; i + 16 <= count; i += 16) {
        int firsts = 0;
        int others = 0;
        for (int j = 0; j < 16; ++j) {
            const Pixel pixel = pixels[i + j];
            firsts += pixel == first;
            others += pixel != first && pixel != second;
        }
        if (others != 0) break;
        firstCount += firsts;
        secondCount += 16 - firsts;
    }
    for (; i < count; ++i) {
        const Pixel pixel = pixels[i];
        if (pixel == first) {
            ++firstCount;
        } else if (pixel == second) {
            ++secondCount;
        } else {
            result.twoColour = false;
            break;
        }
    }
    const bool firstWins = firstCount > secondCount;
    result.background = firstWins ? first : second;
    result.foreground = firstWins ? second : first;
    return result;
}

template <typename Pixel>
inline std::uint8_t* WritePixel(std::uint8_t* out, Pixel value) {
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}

inline std::uint8_t* WriteSubrect(std::uint8_t* out, int x, int y, int w, int h) {
    out[0] = static_cast<std::uint8_t>((x << 4) | y);
    out[1] = static_cast<std::uint8_t>(((w - 1) << 4) | (h - 1));
    return out + 2;
}

inline constexpr std::uint16_t kColumnBit[kTileSize] = {
    1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};

// Per row, bit x set where pixel x is not the background. Full-width rows go through a loop of
// known count that the compiler vectorises.
template <typename Pixel>
void ForegroundMasks(const Pixel* pixels, int tileWidth, int tileHeight, Pixel background,
                     std::uint32_t rows[kTileSize]) {
    for (int y = 0; y < tileHeight; ++y) {
        const Pixel* row = pixels + y * tileWidth;
        std::uint16_t mask = 0;
        if (tileWidth == kTileSize) {
            for (int x = 0; x < kTileSize; ++x) mask |= row[x] != background ? kColumnBit[x] : 0;
        } else {
            for (int x = 0; x < tileWidth; ++x) mask |= row[x] != background ? kColumnBit[x] : 0;
        }
        rows[y] = mask;
    }
}

// Two colours: every pixel is background or foreground, so a row is a mask of its foreground
// pixels and the coverage map a mask per row. The search visits the same pixels in the same
// order as the plain one: the next uncovered foreground pixel of the row, a width from the run
// of set bits there, a height while the rows below hold that whole run.
template <typename Pixel>
std::size_t EncodeTwoColourSubrects(const Pixel* pixels, std::uint8_t* destination, int tileWidth,
                                    int tileHeight, Pixel background) {
    std::uint32_t rows[kTileSize] = {};
    std::uint32_t covered[kTileSize] = {};
    ForegroundMasks(pixels, tileWidth, tileHeight, background, rows);
    int count = 0;
    std::uint8_t* out = destination + 1;
    for (int y = 0; y < tileHeight; ++y) {
        for (std::uint32_t todo = rows[y] & ~covered[y]; todo != 0; todo = rows[y] & ~covered[y]) {
            const int x = std::countr_zero(todo);
            const int w = std::countr_one(rows[y] >> x);
            const std::uint32_t run = ((1u << w) - 1u) << x;
            int h = 1;
            while (y + h < tileHeight && (rows[y + h] & run) == run) ++h;
            if (++count >= kTwoColourSubrectLimit) return 0;
            out = WriteSubrect(out, x, y, w, h);
            for (int dy = 0; dy < h; ++dy) covered[y + dy] |= run;
        }
    }
    destination[0] = static_cast<std::uint8_t>(count);
    return static_cast<std::size_t>(out - destination);
}

// Pixels that can only be the top-left corner of a one-colour rectangle: not background, and
// of another colour than the pixel to their left and the one above (or at the tile's edge).
// Every subrectangle the greedy search finds covers just one of them as its corner, so their
// number is a lower bound of the subrectangles it will need.
template <typename Pixel>
int CountCorners(const Pixel* pixels, int tileWidth, int tileHeight, Pixel background) {
    int corners = 0;
    for (int y = 0; y < tileHeight; ++y) {
        const Pixel* row = pixels + y * tileWidth;
        for (int x = 0; x < tileWidth; ++x) {
            const bool left = x == 0 || row[x - 1] != row[x];
            const bool top = y == 0 || row[x - tileWidth] != row[x];
            corners += row[x] != background && left && top;
        }
    }
    return corners;
}

// The same for a full tile, in loops of a known count over neighbours laid out in arrays (a
// complemented pixel stands in for the missing neighbour at an edge), which the compiler
// turns into vector code.
template <typename Pixel>
int CountCornersFullTile(const Pixel* pixels, Pixel background) {
    int corners = 0;
    Pixel left[kTileSize];
    Pixel edge[kTileSize];
    for (int x = 0; x < kTileSize; ++x) edge[x] = static_cast<Pixel>(~pixels[x]);
    for (int y = 0; y < kTileSize; ++y) {
        const Pixel* row = pixels + y * kTileSize;
        const Pixel* above = y == 0 ? edge : row - kTileSize;
        left[0] = static_cast<Pixel>(~row[0]);
        std::memcpy(left + 1, row, (kTileSize - 1) * sizeof(Pixel));
        std::uint8_t rowCorners = 0;
        for (int x = 0; x < kTileSize; ++x) {
            rowCorners += (row[x] != background) & (left[x] != row[x]) & (above[x] != row[x]);
        }
        corners += rowCorners;
    }
    return corners;
}

// More than two colours: each subrectangle is written with its colour.
template <typename Pixel>
std::size_t EncodeColouredSubrects(const Pixel* pixels, std::uint8_t* destination, int tileWidth,
                                   int tileHeight, Pixel background) {
    const int corners = tileWidth == kTileSize && tileHeight == kTileSize
                            ? CountCornersFullTile(pixels, background)
                            : CountCorners(pixels, tileWidth, tileHeight, background);
    if (corners >= kColouredSubrectLimit) return 0;
    std::uint32_t covered[kTileSize] = {};
    int count = 0;
    std::uint8_t* out = destination + 1;
    for (int y = 0; y < tileHeight; ++y) {
        for (int x = 0; x < tileWidth; ++x) {
            const Pixel* start = pixels + y * tileWidth + x;
            const Pixel colour = *start;
            if (colour == background || (covered[y] >> x & 1u) != 0) continue;
            const int w = RunLength(start, 0, tileWidth - x, colour);
            int h = 1;
            while (y + h < tileHeight && RunLength(start + h * tileWidth, 0, w, colour) == w) ++h;
            if (++count >= kColouredSubrectLimit) return 0;
            out = WritePixel(out, colour);
            out = WriteSubrect(out, x, y, w, h);
            const std::uint32_t run = ((1u << w) - 1u) << x;
            for (int dy = 0; dy < h; ++dy) covered[y + dy] |= run;
        }
    }
    destination[0] = static_cast<std::uint8_t>(count);
    return static_cast<std::size_t>(out - destination);
}

// Greedy subrectangles in row order: each starts at the first pixel that is neither
// background nor covered yet, as wide as the run of its colour there and as tall as the rows
// below repeat that run in full. Writes the count, then per subrectangle its colour (only for
// more than two colours), position and size. Returns the bytes written, or 0 when the tile has
// too many subrectangles and must go raw.
template <typename Pixel>
std::size_t EncodeSubrects(const Pixel* pixels, std::uint8_t* destination, int tileWidth,
                           int tileHeight, Pixel background, bool twoColour) {
    return twoColour
               ? EncodeTwoColourSubrects(pixels, destination, tileWidth, tileHeight, background)
               : EncodeColouredSubrects(pixels, destination, tileWidth, tileHeight, background);
}

}  // namespace tessmirel::hextile
