#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "encode/NaturalPixelFormat.h"
#include "encode/PixelTranslator.h"
#include "encode/TranslatePixels.h"
#include "tests/encode/ReferenceTranslate.h"

namespace tessmirel {
namespace {

using test::Format;
using test::ReferencePixel;
using test::ReferencePixel32;

std::vector<std::uint8_t> AllSourcePixels() {
    std::vector<std::uint8_t> source(2 * 65536);
    for (std::uint32_t p = 0; p < 65536; ++p) {
        source[2 * p] = static_cast<std::uint8_t>(p);
        source[2 * p + 1] = static_cast<std::uint8_t>(p >> 8);
    }
    return source;
}

std::vector<std::uint8_t> TranslateAll(const Format& f) {
    const std::vector<std::uint8_t> source = AllSourcePixels();
    std::vector<std::uint8_t> out(65536 * static_cast<std::size_t>(f.bytesPerPixel), 0xA5);
    EXPECT_TRUE(TranslatePixels(out.data(), source.data(), f.bytesPerPixel, 65536, f.redShift,
                                f.greenShift, f.blueShift, f.redMax, f.greenMax, f.blueMax,
                                f.bigEndian));
    return out;
}

std::uint32_t StoredValue(const std::vector<std::uint8_t>& out, std::uint32_t index, int bpp,
                          bool bigEndian) {
    std::uint32_t v = 0;
    for (int i = 0; i < bpp; ++i) {
        const int byte = bigEndian ? bpp - 1 - i : i;
        v |=
            std::uint32_t{
                out[index * static_cast<std::uint32_t>(bpp) + static_cast<std::uint32_t>(byte)]}
            << (8 * i);
    }
    return v;
}

constexpr Format kFormats[] = {
    {"Default", 2, 31, 31, 31, 11, 6, 0, false},
    {"Rgb565", 2, 31, 63, 31, 11, 5, 0, false},
    {"Bgr233", 1, 7, 7, 3, 0, 3, 6, false},
    {"Rgb332", 1, 7, 7, 3, 5, 2, 0, false},
    {"RedMaxZero", 2, 0, 63, 31, 11, 5, 0, false},
    {"AllMaxZero", 2, 0, 0, 0, 11, 5, 0, false},
    {"BigEndian16", 2, 31, 63, 31, 11, 5, 0, true},
    {"TrueColour32", 4, 255, 255, 255, 16, 8, 0, false},
    {"TrueColour32BigEndian", 4, 255, 255, 255, 16, 8, 0, true},
    {"Bgr32HighShifts", 4, 255, 255, 255, 0, 8, 24, false},
    {"Wide1023", 4, 1023, 1023, 1023, 20, 10, 0, false},
    {"Wide65535", 4, 65535, 255, 255, 16, 8, 0, false},
    {"OddMaxima", 2, 5, 100, 200, 11, 5, 0, false},
    {"ShiftsPastWidth", 2, 31, 31, 31, 12, 16, 40, false},
    {"ShiftsPastWidth8", 1, 7, 7, 3, 6, 8, 200, false},
    {"ShiftsPastWidth32", 4, 255, 255, 255, 28, 32, 255, true},
    {"Rgb555At8Bits", 1, 31, 31, 31, 10, 5, 0, false},
    {"DefaultBigEndian", 2, 31, 31, 31, 11, 6, 0, true},
    {"Rgb555", 2, 31, 31, 31, 10, 5, 0, false},
    {"Rgb555BigEndian", 2, 31, 31, 31, 10, 5, 0, true},
    {"Bgr32BigEndian", 4, 255, 255, 255, 0, 8, 16, true},
    {"Odd773At32Bits", 4, 7, 7, 3, 0, 3, 6, false},
    {"Wide1023BigEndian", 4, 1023, 1023, 1023, 20, 10, 0, true},
    {"Odd1000", 4, 1000, 500, 300, 20, 10, 0, false},
    {"Odd773BigEndian16", 2, 7, 7, 3, 8, 3, 0, true},
};

// Xrgb8888 frame pixels that take every value of each channel: red and green in all their
// pairs, blue stepping through all of its values alongside.
std::vector<std::uint8_t> AllChannelValues32() {
    std::vector<std::uint8_t> source(4 * 65536);
    for (std::uint32_t i = 0; i < 65536; ++i) {
        source[4 * i] = static_cast<std::uint8_t>(i * 7 + 3);  // blue
        source[4 * i + 1] = static_cast<std::uint8_t>(i >> 8);  // green
        source[4 * i + 2] = static_cast<std::uint8_t>(i);       // red
        source[4 * i + 3] = 0;
    }
    return source;
}

std::uint32_t Pixel32(const std::vector<std::uint8_t>& source, std::uint32_t i) {
    return std::uint32_t{source[4 * i]} | (std::uint32_t{source[4 * i + 1]} << 8) |
           (std::uint32_t{source[4 * i + 2]} << 16);
}

class TranslateFormatTest : public ::testing::TestWithParam<Format> {};

TEST_P(TranslateFormatTest, EqualsTheRuleForEverySourcePixel) {
    const Format& f = GetParam();
    const std::vector<std::uint8_t> out = TranslateAll(f);
    for (std::uint32_t p = 0; p < 65536; ++p) {
        const std::vector<std::uint8_t> expected = ReferencePixel(static_cast<std::uint16_t>(p), f);
        const std::vector<std::uint8_t> actual(out.begin() + p * f.bytesPerPixel,
                                               out.begin() + (p + 1) * f.bytesPerPixel);
        ASSERT_EQ(actual, expected) << "pixel " << p;
    }
}

TEST_P(TranslateFormatTest, EqualsTheRuleForEveryValueOfEachChannelOfAnXrgb8888Frame) {
    const Format& f = GetParam();
    const std::vector<std::uint8_t> source = AllChannelValues32();
    std::vector<std::uint8_t> out(65536 * static_cast<std::size_t>(f.bytesPerPixel), 0xA5);
    EXPECT_TRUE(TranslatePixels(out.data(), source.data(), FramePixelForm::Xrgb8888, f.bytesPerPixel,
                                65536, f.redShift, f.greenShift, f.blueShift, f.redMax, f.greenMax,
                                f.blueMax, f.bigEndian));
    for (std::uint32_t i = 0; i < 65536; ++i) {
        const std::vector<std::uint8_t> expected = ReferencePixel32(Pixel32(source, i), f);
        const std::vector<std::uint8_t> actual(out.begin() + i * f.bytesPerPixel,
                                               out.begin() + (i + 1) * f.bytesPerPixel);
        ASSERT_EQ(actual, expected) << "pixel " << std::hex << Pixel32(source, i);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TranslateFormatTest, ::testing::ValuesIn(kFormats),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The rule's consequences for the formats viewers ask for, stated as closed forms.
struct ClosedForm {
    Format format;
    std::uint32_t (*expected)(std::uint32_t p);
};

void PrintTo(const ClosedForm& c, std::ostream* os) { *os << c.format.name; }

// The channels of an RGB565 pixel, and each widened by repeating its bits to `bits`.
std::uint32_t R5(std::uint32_t p) { return p >> 11; }
std::uint32_t G6(std::uint32_t p) { return (p >> 5) & 63; }
std::uint32_t B5(std::uint32_t p) { return p & 31; }
std::uint32_t Repeat(std::uint32_t v, int from, int bits) {
    std::uint32_t out = 0;
    for (int filled = 0; filled < bits; filled += from) {
        const int low = bits - filled - from;
        out |= low >= 0 ? v << low : v >> -low;
    }
    return out;
}
// The nearest value of v x maximum / (2^from - 1).
std::uint32_t Nearest(std::uint32_t v, int from, std::uint32_t maximum) {
    const std::uint32_t top = (1u << from) - 1;
    return (2 * v * maximum + top) / (2 * top);
}

const ClosedForm kClosedForms[] = {
    // Top 5 bits of each channel; green loses its lowest bit and bit 5 is always clear.
    {kFormats[0], [](std::uint32_t p) { return p & 0xFFDFu; }},
    {kFormats[1], [](std::uint32_t p) { return p; }},
    // Each channel rounded to its nearest value.
    {kFormats[2],
     [](std::uint32_t p) {
         return Nearest(R5(p), 5, 7) | (Nearest(G6(p), 6, 7) << 3) | (Nearest(B5(p), 5, 3) << 6);
     }},
    {kFormats[4], [](std::uint32_t p) { return p & 0x07FFu; }},
    {kFormats[5], [](std::uint32_t) { return 0u; }},
    {kFormats[6], [](std::uint32_t p) { return p; }},
    // Wider channels repeat their bits: white is 255, 255, 255 (1023 at 10 bits).
    {kFormats[7],
     [](std::uint32_t p) { return (Repeat(R5(p), 5, 8) << 16) | (Repeat(G6(p), 6, 8) << 8) | Repeat(B5(p), 5, 8); }},
    {kFormats[8],
     [](std::uint32_t p) { return (Repeat(R5(p), 5, 8) << 16) | (Repeat(G6(p), 6, 8) << 8) | Repeat(B5(p), 5, 8); }},
    {kFormats[10],
     [](std::uint32_t p) { return (Repeat(R5(p), 5, 10) << 20) | (Repeat(G6(p), 6, 10) << 10) | Repeat(B5(p), 5, 10); }},
    {kFormats[11],
     [](std::uint32_t p) { return (Repeat(R5(p), 5, 16) << 16) | (Repeat(G6(p), 6, 8) << 8) | Repeat(B5(p), 5, 8); }},
};

class TranslateClosedFormTest : public ::testing::TestWithParam<ClosedForm> {};

TEST_P(TranslateClosedFormTest, MatchesForEverySourcePixel) {
    const Format& f = GetParam().format;
    const std::vector<std::uint8_t> out = TranslateAll(f);
    for (std::uint32_t p = 0; p < 65536; ++p) {
        ASSERT_EQ(StoredValue(out, p, f.bytesPerPixel, f.bigEndian), GetParam().expected(p))
            << "pixel " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TranslateClosedFormTest, ::testing::ValuesIn(kClosedForms),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param.format.name);
                         });

TEST(TranslatePixelsTest, ByteOrderOfStoredPixels) {
    const std::uint8_t source[2] = {0x34, 0x12};  // RGB565 0x1234
    std::uint8_t little[2] = {};
    std::uint8_t big[2] = {};
    TranslatePixels(little, source, 2, 1, 11, 5, 0, 31, 63, 31, false);
    TranslatePixels(big, source, 2, 1, 11, 5, 0, 31, 63, 31, true);
    EXPECT_EQ(little[0], 0x34);
    EXPECT_EQ(little[1], 0x12);
    EXPECT_EQ(big[0], 0x12);
    EXPECT_EQ(big[1], 0x34);

    const std::uint8_t white[2] = {0xFF, 0xFF};
    std::uint8_t wide[4] = {};
    TranslatePixels(wide, white, 4, 1, 16, 8, 0, 255, 255, 255, true);
    // RGB565 white is white at 32 bits: the widened channels repeat their bits.
    EXPECT_EQ(std::vector<std::uint8_t>(wide, wide + 4),
              (std::vector<std::uint8_t>{0x00, 0xFF, 0xFF, 0xFF}));
}

TEST(TranslatePixelsTest, OtherPixelSizesWriteNothing) {
    const std::vector<std::uint8_t> source(2 * 40, 0xFF);
    for (const int bpp : {0, 3, 5, 8, -2}) {
        std::vector<std::uint8_t> out(8 * 40, 0xA5);
        EXPECT_TRUE(
            TranslatePixels(out.data(), source.data(), bpp, 40, 11, 5, 0, 31, 63, 31, false));
        EXPECT_EQ(out, std::vector<std::uint8_t>(8 * 40, 0xA5)) << bpp << " bytes per pixel";
    }
}

TEST(TranslatePixelsTest, WritesExactlyPixelCountPixels) {
    // Counts around the 16-pixel blocks of the fast path. Every pixel byte must come out the
    // same whatever the buffer held before, and the guard behind the output stays untouched.
    for (const FramePixelForm form : {FramePixelForm::Rgb565, FramePixelForm::Xrgb8888})
    for (const int bpp : {1, 2, 4}) {
        for (const int count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100}) {
            std::vector<std::uint8_t> source(static_cast<std::size_t>(FrameBytesPerPixel(form) * count));
            for (std::size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<std::uint8_t>(i * 37);
            const std::size_t bytes = static_cast<std::size_t>(count * bpp);
            std::vector<std::uint8_t> first(bytes + 8, 0xA5);
            std::vector<std::uint8_t> second(bytes + 8, 0x5A);
            TranslatePixels(first.data(), source.data(), form, bpp, count, 16, 8, 0, 255, 255, 255,
                            false);
            TranslatePixels(second.data(), source.data(), form, bpp, count, 16, 8, 0, 255, 255, 255,
                            false);
            EXPECT_TRUE(std::equal(first.begin(), first.begin() + bytes, second.begin()))
                << bpp << "/" << count;
            EXPECT_EQ(std::vector<std::uint8_t>(first.begin() + bytes, first.end()),
                      std::vector<std::uint8_t>(8, 0xA5));
            EXPECT_EQ(std::vector<std::uint8_t>(second.begin() + bytes, second.end()),
                      std::vector<std::uint8_t>(8, 0x5A));
        }
    }
}

// Narrowing an 8-bit channel lands within half a step of the value for every maximum, so the
// error of a 2-bit channel is at most 42 (the nearest of 0, 85, 170, 255); widening then
// narrowing gives every value back.
TEST(ScaleChannelTest, NarrowingRoundsAndWideningRepeatsForEveryMaximum) {
    for (std::uint32_t maximum = 1; maximum <= 255; ++maximum) {
        for (std::uint32_t v = 0; v <= 255; ++v) {
            const std::uint32_t scaled = ScaleChannel(v, 8, maximum);
            ASSERT_LE(scaled, maximum);
            const double back = scaled * 255.0 / maximum;
            ASSERT_LE(std::abs(back - v), 255.0 / (2.0 * maximum) + 1e-9) << v << " to " << maximum;
        }
    }
    std::uint32_t worst = 0;
    for (std::uint32_t v = 0; v <= 255; ++v) {
        const std::uint32_t back = ScaleChannel(v, 8, 3) * 85;
        worst = std::max(worst, back > v ? back - v : v - back);
    }
    EXPECT_EQ(worst, 42u);
    for (const int bits : {5, 6}) {
        const std::uint32_t top = (1u << bits) - 1;
        EXPECT_EQ(ScaleChannel(top, bits, 255), 255u);
        EXPECT_EQ(ScaleChannel(0, bits, 255), 0u);
        for (std::uint32_t v = 0; v <= top; ++v)
            ASSERT_EQ(ScaleChannel(ScaleChannel(v, bits, 255), 8, top), v) << bits << ": " << v;
    }
}

// A frame translated into the format that holds its form exactly comes out as its own bytes.
TEST(NaturalPixelFormatTest, HoldsTheFrameByteForByte) {
    const PixelFormat wide = NaturalPixelFormat(FramePixelForm::Xrgb8888);
    EXPECT_EQ(wide.bitsPerPixel, 32);
    EXPECT_EQ(wide.depth, 24);
    EXPECT_EQ(wide.trueColour, 1);
    const PixelFormat narrow = NaturalPixelFormat(FramePixelForm::Rgb565);
    EXPECT_EQ(narrow.bitsPerPixel, 16);
    EXPECT_EQ(narrow.depth, 16);
    EXPECT_EQ(narrow.trueColour, 1);
    const std::vector<std::uint8_t> source32 = AllChannelValues32();
    const std::vector<std::uint8_t> source16 = AllSourcePixels();
    for (const FramePixelForm form : {FramePixelForm::Rgb565, FramePixelForm::Xrgb8888}) {
        const PixelFormat f = NaturalPixelFormat(form);
        const std::vector<std::uint8_t>& source = form == FramePixelForm::Rgb565 ? source16 : source32;
        std::vector<std::uint8_t> out(source.size(), 0xA5);
        TranslatePixels(out.data(), source.data(), form, f.bitsPerPixel / 8, 65536, f.redShift,
                        f.greenShift, f.blueShift, f.redMax, f.greenMax, f.blueMax, f.bigEndian != 0);
        EXPECT_EQ(out, source) << (form == FramePixelForm::Rgb565 ? "Rgb565" : "Xrgb8888");
    }
}

// The formats viewers use most take the vector code, from either frame form.
TEST(PixelTranslatorTest, CommonFormatsTakeTheVectorCode) {
    const TranslationTarget common[] = {
        {2, 31, 31, 31, 11, 6, 0, false},      {2, 31, 63, 31, 11, 5, 0, false},
        {2, 31, 63, 31, 11, 5, 0, true},       {4, 255, 255, 255, 16, 8, 0, false},
        {4, 255, 255, 255, 0, 8, 16, true},    {2, 31, 31, 31, 10, 5, 0, false}};
    for (const FramePixelForm form : {FramePixelForm::Rgb565, FramePixelForm::Xrgb8888})
        for (const TranslationTarget& target : common)
            EXPECT_TRUE(PixelTranslator(form, target).UsesVectorCode())
                << target.bytesPerPixel << " bytes, shifts " << int{target.redShift} << "/"
                << int{target.greenShift} << "/" << int{target.blueShift};
    for (const FramePixelForm form : {FramePixelForm::Rgb565, FramePixelForm::Xrgb8888})
        EXPECT_TRUE(PixelTranslator(form, {1, 7, 7, 3, 0, 3, 6, false}).UsesVectorCode());
}

TEST(ChannelWidthTest, WidthOfEveryMaximum) {
    const struct {
        std::int32_t maximum;
        int width;
    } cases[] = {{0, 0},      {1, 1},      {2, 1},      {3, 2},     {5, 2},
                 {7, 3},      {31, 5},     {63, 6},     {127, 7},   {254, 7},
                 {255, 8},    {256, 8},    {511, 9},    {1023, 10}, {4095, 12},
                 {32767, 15}, {65534, 15}, {65535, 16}, {-1, 0},    {-32768, 0}};
    for (const auto& c : cases) EXPECT_EQ(ChannelWidth(c.maximum), c.width) << c.maximum;
}

}  // namespace
}  // namespace tessmirel
