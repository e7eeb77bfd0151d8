#pragma once

// The pixel translation rule written out pixel by pixel, the way it reads, as the oracle for
// TranslatePixels: take each channel of the frame pixel (5, 6, 5 bits of RGB565, or 8 bits each
// of Xrgb8888), bring it to the viewer's maximum (a channel of 2^n - 1 at least as wide as the
// source repeats the source's bits from the top; any other maximum takes the nearest value of
// value x maximum / source maximum), place it at its shift within the pixel, store the pixel's
// bytes.

#include <cmath>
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

inline std::uint64_t ReferenceChannel(std::uint32_t value, int bits, std::uint32_t maximum) {
    if (maximum == 0) return 0;
    int width = 0;
    while ((std::uint64_t{1} << width) - 1 < maximum) ++width;
    if ((std::uint64_t{1} << width) - 1 == maximum && width >= bits) {
        // Bit i from the top of the result is bit (i mod bits) from the top of the value.
        std::uint64_t out = 0;
        for (int i = 0; i < width; ++i) {
            const int from = bits - 1 - (i % bits);
            if ((value >> from) & 1u) out |= std::uint64_t{1} << (width - 1 - i);
        }
        return out;
    }
    const double sourceMax = static_cast<double>((1u << bits) - 1);
    return static_cast<std::uint64_t>(
        std::floor(value * static_cast<double>(maximum) / sourceMax + 0.5));
}

inline std::vector<std::uint8_t> ReferenceFromChannels(const std::uint32_t (&values)[3],
                                                       const int (&bits)[3], const Format& f) {
    const int maxima[3] = {f.redMax, f.greenMax, f.blueMax};
    const int shifts[3] = {f.redShift, f.greenShift, f.blueShift};
    const int pixelBits = 8 * f.bytesPerPixel;
    std::uint64_t v = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint64_t channel =
            ReferenceChannel(values[c], bits[c], static_cast<std::uint32_t>(maxima[c]));
        if (shifts[c] < pixelBits) v |= channel << shifts[c];
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f.bytesPerPixel));
    for (int i = 0; i < f.bytesPerPixel; ++i) {
        const int byte = f.bigEndian ? f.bytesPerPixel - 1 - i : i;
        bytes[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return bytes;
}

// One RGB565 frame pixel in the viewer's format.
inline std::vector<std::uint8_t> ReferencePixel(std::uint16_t p, const Format& f) {
    const std::uint32_t values[3] = {static_cast<std::uint32_t>(p >> 11),
                                     static_cast<std::uint32_t>((p >> 5) & 63),
                                     static_cast<std::uint32_t>(p & 31)};
    const int bits[3] = {5, 6, 5};
    return ReferenceFromChannels(values, bits, f);
}

// One Xrgb8888 frame pixel (0x00RRGGBB) in the viewer's format.
inline std::vector<std::uint8_t> ReferencePixel32(std::uint32_t p, const Format& f) {
    const std::uint32_t values[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
    const int bits[3] = {8, 8, 8};
    return ReferenceFromChannels(values, bits, f);
}

}  // namespace tessmirel::test
