#pragma once

// Frames for the encoder tests in any pixel format: the RGB frames of TestFrames.h packed into
// the format (each 8-bit channel scaled to its maximum with rounding, placed at its shift, stored
// in the format's byte order), and comparisons that look only at the bits a format uses.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "encode/PixelFormat.h"
#include "tests/encode/TestFrames.h"

namespace tessmirel::test {

struct NamedFormat {
    const char* name;
    PixelFormat format;
};

inline PixelFormat MakeFormat(int bits, int depth, bool bigEndian, int redMax, int greenMax,
                              int blueMax, int redShift, int greenShift, int blueShift) {
    PixelFormat f;
    f.bitsPerPixel = static_cast<std::uint8_t>(bits);
    f.depth = static_cast<std::uint8_t>(depth);
    f.bigEndian = bigEndian ? 1 : 0;
    f.trueColour = 1;
    f.redMax = static_cast<std::uint16_t>(redMax);
    f.greenMax = static_cast<std::uint16_t>(greenMax);
    f.blueMax = static_cast<std::uint16_t>(blueMax);
    f.redShift = static_cast<std::uint8_t>(redShift);
    f.greenShift = static_cast<std::uint8_t>(greenShift);
    f.blueShift = static_cast<std::uint8_t>(blueShift);
    return f;
}

inline std::uint64_t UsedBits(const PixelFormat& f) {
    auto channel = [](unsigned maximum, unsigned shift) -> std::uint64_t {
        return shift >= 32 ? 0 : static_cast<std::uint64_t>(maximum) << shift;
    };
    return channel(f.redMax, f.redShift) | channel(f.greenMax, f.greenShift) |
           channel(f.blueMax, f.blueShift);
}

inline std::uint32_t ValueAt(const std::uint8_t* pixel, int bytesPerPixel, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytesPerPixel; ++i) {
        const int index = bigEndian ? i : bytesPerPixel - 1 - i;
        value = (value << 8) | pixel[index];
    }
    return value;
}

inline void StoreValue(std::uint8_t* pixel, std::uint32_t value, int bytesPerPixel,
                       bool bigEndian) {
    for (int i = 0; i < bytesPerPixel; ++i) {
        const int index = bigEndian ? bytesPerPixel - 1 - i : i;
        pixel[index] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint32_t PackRgb(int r, int g, int b, const PixelFormat& f) {
    auto place = [](int c, unsigned maximum, unsigned shift) -> std::uint64_t {
        if (shift >= 32) return 0;
        return static_cast<std::uint64_t>((static_cast<unsigned>(c & 255) * maximum + 127) / 255)
               << shift;
    };
    return static_cast<std::uint32_t>(place(r, f.redMax, f.redShift) |
                                      place(g, f.greenMax, f.greenShift) |
                                      place(b, f.blueMax, f.blueShift));
}

// A frame of `kind` in format `f`: width x height pixels, rows packed.
inline std::vector<std::uint8_t> MakeFormatFrame(FrameKind kind, int width, int height,
                                                 const PixelFormat& f, std::uint32_t seed) {
    const std::vector<std::uint8_t> rgb = MakeFrame(kind, width, height, 4, seed);
    const int bpp = f.bitsPerPixel / 8;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * bpp);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        StoreValue(&frame[i * bpp], PackRgb(rgb[4 * i + 2], rgb[4 * i + 1], rgb[4 * i], f), bpp,
                   f.bigEndian != 0);
    }
    return frame;
}

// A photograph-like frame for lossy encodings: smooth shading in every channel, a few soft
// features and mild grain, with no value clipped or wrapped.
inline std::vector<std::uint8_t> MakeSmoothPhoto(int width, int height, const PixelFormat& f,
                                                 std::uint32_t seed) {
    std::mt19937 random(seed);
    const int bpp = f.bitsPerPixel / 8;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * bpp);
    const double phase = static_cast<double>(seed % 7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = x / 23.0 + phase;
            const double v = y / 31.0;
            const int grain = static_cast<int>(random() % 7) - 3;
            const int r = 128 + static_cast<int>(90 * std::sin(u) * std::cos(v / 2)) + grain;
            const int g = 120 + static_cast<int>(80 * std::cos(u / 3 + v)) + grain;
            const int b = 110 + static_cast<int>(70 * std::sin((u + v) / 2)) + grain;
            StoreValue(&frame[(static_cast<std::size_t>(y) * width + x) * bpp], PackRgb(r, g, b, f),
                       bpp, f.bigEndian != 0);
        }
    }
    return frame;
}

// The 8-bit channels of a pixel, as a decoder that widens with rounding sees them.
inline void ChannelsOf(std::uint32_t value, const PixelFormat& f, int channels[3]) {
    const unsigned maxima[3] = {f.redMax, f.greenMax, f.blueMax};
    const unsigned shifts[3] = {f.redShift, f.greenShift, f.blueShift};
    for (int c = 0; c < 3; ++c) {
        const unsigned level = shifts[c] >= 32 ? 0 : (value >> shifts[c]) & maxima[c];
        channels[c] =
            maxima[c] == 0 ? 0 : static_cast<int>((level * 255 + maxima[c] / 2) / maxima[c]);
    }
}

struct FrameDifference {
    std::size_t differing = 0;  // pixels whose used bits differ
    int maxError = 0;           // largest 8-bit channel error
    double meanError = 0;       // mean 8-bit channel error
};

inline FrameDifference CompareFrames(const std::vector<std::uint8_t>& expected,
                                     const std::vector<std::uint8_t>& actual,
                                     const PixelFormat& f) {
    FrameDifference difference;
    const int bpp = f.bitsPerPixel / 8;
    if (bpp == 0 || expected.size() != actual.size()) {
        difference.differing = ~std::size_t{0};
        return difference;
    }
    const std::uint64_t mask = UsedBits(f);
    const std::size_t pixels = expected.size() / static_cast<std::size_t>(bpp);
    double total = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t a = ValueAt(&expected[i * bpp], bpp, f.bigEndian != 0);
        const std::uint32_t b = ValueAt(&actual[i * bpp], bpp, f.bigEndian != 0);
        if (((a ^ b) & mask) == 0) continue;
        ++difference.differing;
        int ca[3], cb[3];
        ChannelsOf(a, f, ca);
        ChannelsOf(b, f, cb);
        for (int c = 0; c < 3; ++c) {
            const int error = std::abs(ca[c] - cb[c]);
            total += error;
            if (error > difference.maxError) difference.maxError = error;
        }
    }
    difference.meanError = pixels == 0 ? 0 : total / (3.0 * static_cast<double>(pixels));
    return difference;
}

// The formats the encoder tests run through: the usual ones of each size, both byte orders,
// channels in the high bytes of a 32-bit pixel, and a depth above 24.
inline const std::vector<NamedFormat>& TestFormats() {
    static const std::vector<NamedFormat> formats = {
        {"bgr233_8", MakeFormat(8, 8, false, 7, 7, 3, 0, 3, 6)},
        {"rgb565_16", MakeFormat(16, 16, false, 31, 63, 31, 11, 5, 0)},
        {"rgb565_16be", MakeFormat(16, 16, true, 31, 63, 31, 11, 5, 0)},
        {"bgr555_16", MakeFormat(16, 15, false, 31, 31, 31, 0, 5, 10)},
        {"rgb888_32", MakeFormat(32, 24, false, 255, 255, 255, 16, 8, 0)},
        {"rgb888_32be", MakeFormat(32, 24, true, 255, 255, 255, 16, 8, 0)},
        {"rgb888_32high", MakeFormat(32, 24, false, 255, 255, 255, 24, 16, 8)},
        {"rgb888_32be_high", MakeFormat(32, 24, true, 255, 255, 255, 24, 16, 8)},
        {"rgb888_32be_d32", MakeFormat(32, 32, true, 255, 255, 255, 16, 8, 0)},
        {"rgb101010_32", MakeFormat(32, 30, false, 1023, 1023, 1023, 20, 10, 0)},
    };
    return formats;
}

}  // namespace tessmirel::test
