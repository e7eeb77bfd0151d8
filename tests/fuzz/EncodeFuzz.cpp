// Random frames and pixel formats through translation, Hextile and an independent decoder:
// the translation (from RGB565 and from Xrgb8888 frames) must equal the plain rule, the
// encoding must equal the plain reference encoder, stay within its worst-case size and decode
// back to the translated frame. The same input then drives the ZRLE and Tight encoders
// (ModernEncodeFuzz.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encode/TranslatePixels.h"
#include "tests/encode/HextileRoundTrip.h"
#include "tests/encode/ReferenceTranslate.h"
#include "tests/fuzz/ModernEncodeFuzz.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    // The bytes left, cycled to fill `count` bytes (zeros when none are left).
    std::vector<std::uint8_t> Fill(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        const std::size_t left = size_ - position_;
        for (std::size_t i = 0; i < count && left > 0; ++i) bytes[i] = data_[position_ + i % left];
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "round trip failed: %s\n", what);
        std::abort();
    }
}

// The source frame: raw bytes, or indices into a small palette so that tiles of one, two and
// a few colours come up often.
std::vector<std::uint8_t> MakeSource(Input& input, int pixels) {
    const std::uint8_t mode = input.Byte();
    const int paletteSize = 1 + (mode >> 4) % 4;
    std::uint16_t palette[4];
    for (auto& colour : palette) colour = input.Word();
    std::vector<std::uint8_t> source = input.Fill(2 * static_cast<std::size_t>(pixels));
    if ((mode & 1) != 0) {
        for (int i = 0; i < pixels; ++i) {
            const std::uint16_t colour = palette[source[2 * i] % paletteSize];
            source[2 * i] = static_cast<std::uint8_t>(colour);
            source[2 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
        }
    }
    return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const int sizes[] = {1, 2, 4};
    tessmirel::test::Format format{"fuzz",
                                   sizes[input.Byte() % 3],
                                   input.Word(),
                                   input.Word(),
                                   input.Word(),
                                   input.Byte(),
                                   input.Byte(),
                                   input.Byte(),
                                   (input.Byte() & 1) != 0};
    const int width = input.Byte() % 81;
    const int height = input.Byte() % 81;
    const int pixels = width * height;
    const std::vector<std::uint8_t> source = MakeSource(input, pixels);

    const std::size_t bpp = static_cast<std::size_t>(format.bytesPerPixel);
    std::vector<std::uint8_t> translated(bpp * static_cast<std::size_t>(pixels));
    tessmirel::TranslatePixels(translated.data(), source.data(), format.bytesPerPixel, pixels,
                               format.redShift, format.greenShift, format.blueShift, format.redMax,
                               format.greenMax, format.blueMax, format.bigEndian);
    for (int i = 0; i < pixels; ++i) {
        const std::uint16_t p =
            static_cast<std::uint16_t>(source[2 * i] | (source[2 * i + 1] << 8));
        const std::vector<std::uint8_t> expected = tessmirel::test::ReferencePixel(p, format);
        for (std::size_t b = 0; b < bpp; ++b) {
            Check(translated[i * bpp + b] == expected[b], "translation differs from the rule");
        }
    }
    const std::string failure =
        tessmirel::test::CheckHextileRoundTrip(translated, format.bytesPerPixel, width, height);
    Check(failure.empty(), failure.c_str());

    // The same bytes as half as many Xrgb8888 frame pixels (the unused top byte cleared, as the
    // frame form has it) must follow the rule too.
    std::vector<std::uint8_t> wide = source;
    const int widePixels = pixels / 2;
    for (int i = 0; i < widePixels; ++i) wide[4 * static_cast<std::size_t>(i) + 3] = 0;
    std::vector<std::uint8_t> fromWide(bpp * static_cast<std::size_t>(widePixels));
    tessmirel::TranslatePixels(fromWide.data(), wide.data(), tessmirel::FramePixelForm::Xrgb8888,
                               format.bytesPerPixel, widePixels, format.redShift, format.greenShift,
                               format.blueShift, format.redMax, format.greenMax, format.blueMax,
                               format.bigEndian);
    for (int i = 0; i < widePixels; ++i) {
        const std::size_t at = 4 * static_cast<std::size_t>(i);
        const std::uint32_t p = wide[at] | (wide[at + 1] << 8) | (std::uint32_t{wide[at + 2]} << 16);
        const std::vector<std::uint8_t> expected = tessmirel::test::ReferencePixel32(p, format);
        for (std::size_t b = 0; b < bpp; ++b) {
            Check(fromWide[i * bpp + b] == expected[b], "translation of an Xrgb8888 frame differs from the rule");
        }
    }
    tessmirel::fuzz::FuzzModernEncoders(data, size);
    return 0;
}
