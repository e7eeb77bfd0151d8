#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "encode/TranslatePixels.h"
#include "tests/encode/ReferenceTranslate.h"

namespace tessmirel {
namespace {

using test::Format;
using test::ReferencePixel;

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
};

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

INSTANTIATE_TEST_SUITE_P(Formats, TranslateFormatTest, ::testing::ValuesIn(kFormats),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The rule's consequences for the formats viewers ask for, stated as closed forms.
struct ClosedForm {
    Format format;
    std::uint32_t (*expected)(std::uint32_t p);
};

void PrintTo(const ClosedForm& c, std::ostream* os) { *os << c.format.name; }

std::uint32_t R8(std::uint32_t p) { return (p >> 8) & 0xF8; }
std::uint32_t G8(std::uint32_t p) { return (p >> 3) & 0xFC; }
std::uint32_t B8(std::uint32_t p) { return (p << 3) & 0xF8; }

const ClosedForm kClosedForms[] = {
    // Top 5 bits of each channel; green loses its lowest bit and bit 5 is always clear.
    {kFormats[0], [](std::uint32_t p) { return p & 0xFFDFu; }},
    {kFormats[1], [](std::uint32_t p) { return p; }},
    {kFormats[2],
     [](std::uint32_t p) { return (R8(p) >> 5) | ((G8(p) >> 5) << 3) | ((B8(p) >> 6) << 6); }},
    {kFormats[4], [](std::uint32_t p) { return p & 0x07FFu; }},
    {kFormats[5], [](std::uint32_t) { return 0u; }},
    {kFormats[6], [](std::uint32_t p) { return p; }},
    {kFormats[7], [](std::uint32_t p) { return (R8(p) << 16) | (G8(p) << 8) | B8(p); }},
    {kFormats[8], [](std::uint32_t p) { return (R8(p) << 16) | (G8(p) << 8) | B8(p); }},
    {kFormats[10], [](std::uint32_t p) { return (R8(p) << 22) | (G8(p) << 12) | (B8(p) << 2); }},
    {kFormats[11], [](std::uint32_t p) { return (R8(p) << 24) | (G8(p) << 8) | B8(p); }},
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
    EXPECT_EQ(std::vector<std::uint8_t>(wide, wide + 4),
              (std::vector<std::uint8_t>{0x00, 0xF8, 0xFC, 0xF8}));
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
    for (const int bpp : {1, 2, 4}) {
        for (const int count : {0, 1, 15, 16, 17, 31, 32, 33, 100}) {
            std::vector<std::uint8_t> source(2 * static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<std::uint8_t>(i * 37);
            const std::size_t bytes = static_cast<std::size_t>(count * bpp);
            std::vector<std::uint8_t> first(bytes + 8, 0xA5);
            std::vector<std::uint8_t> second(bytes + 8, 0x5A);
            TranslatePixels(first.data(), source.data(), bpp, count, 16, 8, 0, 255, 255, 255,
                            false);
            TranslatePixels(second.data(), source.data(), bpp, count, 16, 8, 0, 255, 255, 255,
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
