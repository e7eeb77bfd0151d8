#pragma once

// The per-tile steps of the Hextile encoder, for pixel values of 1, 2 or 4 bytes held in
// their native integer type. Internal to encode/.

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

// One pass in row order that stops at the first pixel of a third colour. The background is
// the more frequent of the first two colours in the pixels passed; a tie goes to the colour
// seen second.
template <typename Pixel>
TileColours<Pixel> ClassifyTile(const Pixel* pixels, int count) {
    TileColours<Pixel> result;
    if (count <= 0) return result;
    const Pixel first = pixels[0];
    Pixel second{};
    int firstCount = 0;
    int secondCount = 0;
    for (int i = 0; i < count; ++i) {
        const Pixel pixel = pixels[i];
        if (pixel == first) {
            ++firstCount;
            continue;
        }
        if (result.solid) {
            result.solid = false;
            second = pixel;
        }
        if (pixel != second) {
            result.twoColour = false;
            break;
        }
        ++secondCount;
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

// Greedy subrectangles in row order: each starts at the first pixel that is neither
// background nor covered yet, as wide as the run of its colour there and as tall as the rows
// below repeat that run in full. Writes the count, then per subrectangle its colour (only for
// more than two colours), position and size. Returns the bytes written, or 0 when the tile has
// too many subrectangles and must go raw.
template <typename Pixel>
std::size_t EncodeSubrects(const Pixel* pixels, std::uint8_t* destination, int tileWidth,
                           int tileHeight, Pixel background, bool twoColour) {
    std::uint8_t covered[kMaxTilePixels] = {};
    const int limit = twoColour ? kTwoColourSubrectLimit : kColouredSubrectLimit;
    int count = 0;
    std::uint8_t* out = destination + 1;
    for (int y = 0; y < tileHeight; ++y) {
        for (int x = 0; x < tileWidth; ++x) {
            const Pixel* start = pixels + y * tileWidth + x;
            const Pixel colour = *start;
            if (colour == background || covered[y * tileWidth + x] != 0) continue;
            int w = 1;
            while (x + w < tileWidth && start[w] == colour) ++w;
            int h = 1;
            for (; y + h < tileHeight; ++h) {
                const Pixel* row = start + h * tileWidth;
                int i = 0;
                while (i < w && row[i] == colour) ++i;
                if (i < w) break;
            }
            if (++count >= limit) return 0;
            if (!twoColour) out = WritePixel(out, colour);
            *out++ = static_cast<std::uint8_t>((x << 4) | y);
            *out++ = static_cast<std::uint8_t>(((w - 1) << 4) | (h - 1));
            for (int dy = 0; dy < h; ++dy) {
                std::memset(covered + (y + dy) * tileWidth + x, 1, static_cast<std::size_t>(w));
            }
        }
    }
    destination[0] = static_cast<std::uint8_t>(count);
    return static_cast<std::size_t>(out - destination);
}

}  // namespace tessmirel::hextile
