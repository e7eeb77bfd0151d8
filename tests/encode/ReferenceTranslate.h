#pragma once

// The pixel translation rule written out pixel by pixel, the way it reads, as the oracle for
// TranslatePixels: spread the RGB565 fields to 8-bit values, cut (or, for a channel wider than
// 8 bits, widen) each to its width, place it at its shift within the pixel, store the pixel's
// bytes.

#include <cstdint>
#include <ostream>
#include <vector>

namespace tessmirel::test {

struct Format {
    const char* name;
    int bytesPerPixel;
    std::uint16_t redMax, greenMax, blueMax;
    std::uint8_t redShift, greenShift, blueShift;
    bool bigEndian;
};

inline void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

inline std::vector<std::uint8_t> ReferencePixel(std::uint16_t p, const Format& f) {
    const std::uint32_t eight[3] = {static_cast<std::uint32_t>((p >> 8) & 0xF8),
                                    static_cast<std::uint32_t>((p >> 3) & 0xFC),
                                    static_cast<std::uint32_t>((p << 3) & 0xF8)};
    const int maxima[3] = {f.redMax, f.greenMax, f.blueMax};
    const int shifts[3] = {f.redShift, f.greenShift, f.blueShift};
    const int pixelBits = 8 * f.bytesPerPixel;
    std::uint64_t v = 0;
    for (int c = 0; c < 3; ++c) {
        int width = 0;
        for (std::uint32_t m = static_cast<std::uint32_t>(maxima[c]) + 1; m > 1; m /= 2) ++width;
        const std::uint64_t channel =
            width <= 8 ? eight[c] >> (8 - width) : std::uint64_t{eight[c]} << (width - 8);
        if (shifts[c] < pixelBits) v |= channel << shifts[c];
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f.bytesPerPixel));
    for (int i = 0; i < f.bytesPerPixel; ++i) {
        const int byte = f.bigEndian ? f.bytesPerPixel - 1 - i : i;
        bytes[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return bytes;
}

}  // namespace tessmirel::test
