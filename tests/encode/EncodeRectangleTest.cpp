#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "encode/EncodeRectangle.h"
#include "encode/Hextile.h"
#include "tests/encode/TestFrames.h"

namespace tessmirel {
namespace {

TEST(EncodeRawTest, ReturnsTheCallersOwnPixels) {
    const std::vector<std::uint8_t> pixels(2 * 240 * 320, 0x5A);
    const auto raw = EncodeRaw(pixels, 2, 240, 320);
    EXPECT_EQ(raw.size(), 153600u);
    EXPECT_EQ(raw.data(), pixels.data());

    std::vector<std::uint8_t> unused;
    const auto chosen = EncodeRectangle(kEncodingRaw, pixels, 2, 240, 320, unused);
    EXPECT_EQ(chosen.data(), pixels.data());
    EXPECT_EQ(chosen.size(), 153600u);
    EXPECT_TRUE(unused.empty());
}

TEST(EncodeRawTest, SizeIsBytesPerPixelTimesArea) {
    const std::vector<std::uint8_t> pixels(4 * 30 * 20);
    for (const int bpp : {1, 2, 3, 4}) {
        EXPECT_EQ(EncodeRaw(pixels, bpp, 30, 20).size(), static_cast<std::size_t>(bpp * 600));
    }
    EXPECT_TRUE(EncodeRaw(pixels, 2, 0, 20).empty());
}

TEST(EncodeRawTest, RefusesABufferShorterThanItsRectangle) {
    const std::vector<std::uint8_t> pixels(2 * 16 * 16 - 1);
    std::vector<std::uint8_t> output;
    EXPECT_TRUE(EncodeRaw(pixels, 2, 16, 16).empty());
    EXPECT_TRUE(EncodeRectangle(kEncodingRaw, pixels, 2, 16, 16, output).empty());
    EXPECT_TRUE(EncodeRectangle(kEncodingHextile, pixels, 2, 16, 16, output).empty());
    EXPECT_TRUE(EncodeRaw(pixels, 2, -16, 16).empty());
}

TEST(EncodeRectangleTest, HextileAtEverySupportedPixelSize) {
    for (const int bpp : {1, 2, 4}) {
        const auto pixels = test::MakeFrame(test::FrameKind::Desktop, 64, 48, bpp, 9);
        std::vector<std::uint8_t> output;
        const auto encoded = EncodeRectangle(kEncodingHextile, pixels, bpp, 64, 48, output);
        std::vector<std::uint8_t> direct;
        EncodeHextile(pixels.data(), bpp, 64, 48, direct);
        ASSERT_FALSE(encoded.empty());
        EXPECT_EQ(encoded.data(), output.data());
        EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.end()), direct);
    }
}

TEST(EncodeRectangleTest, NothingForOtherEncodingsOrPixelSizes) {
    const std::vector<std::uint8_t> pixels(8 * 16 * 16, 1);
    std::vector<std::uint8_t> output;
    EXPECT_TRUE(EncodeRectangle(kEncodingHextile, pixels, 3, 16, 16, output).empty());
    EXPECT_TRUE(EncodeRectangle(kEncodingHextile, pixels, 8, 16, 16, output).empty());
    for (const std::uint8_t encoding : {1, 2, 4, 6, 7, 16, 255}) {
        EXPECT_TRUE(EncodeRectangle(encoding, pixels, 2, 16, 16, output).empty()) << +encoding;
    }
}

}  // namespace
}  // namespace tessmirel
