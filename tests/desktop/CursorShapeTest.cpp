#include <gtest/gtest.h>

#include <vector>

#include "encode/CursorShape.h"

namespace tessmirel {
namespace {

// A 9 x 2 image: a row of opaque black and white, a row with half-transparent and clear pixels.
CursorImage Sample() {
    CursorImage image;
    image.width = 9;
    image.height = 2;
    image.hotX = 8;
    image.hotY = 1;
    image.argb = {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF,
                  0xFFFF0000, 0x80400000, 0x7F000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
                  0x00000000, 0xFF00FF00};
    return image;
}

TEST(CursorShape, RichCursorHoldsHeaderPixelsAndMask) {
    PixelFormat rgb32{32, 24, 0, 1, 255, 255, 255, 16, 8, 0};
    std::vector<std::uint8_t> bytes = EncodeRichCursor(Sample(), rgb32);
    ASSERT_EQ(bytes.size(), 12u + 18 * 4 + 2 * 2);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12),
              (std::vector<std::uint8_t>{0, 8, 0, 1, 0, 9, 0, 2, 0xFF, 0xFF, 0xFF, 0x11}));
    // Pixel 1 (white), pixel 8 (red), pixel 9 (premultiplied 0x40 at alpha 0x80: red 0x80).
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12 + 4, bytes.begin() + 12 + 8),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12 + 32, bytes.begin() + 12 + 40),
              (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00}));
    // Mask rows: 9 opaque pixels; then the half-transparent first one and the last.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<std::uint8_t>{0xFF, 0x80, 0x80, 0x80}));

    PixelFormat rgb565be{16, 16, 1, 1, 31, 63, 31, 11, 5, 0};
    bytes = EncodeRichCursor(Sample(), rgb565be);
    ASSERT_EQ(bytes.size(), 12u + 18 * 2 + 4);
    EXPECT_EQ(bytes[12 + 2], 0xFF);  // white, big-endian
    EXPECT_EQ(bytes[12 + 3], 0xFF);
    EXPECT_EQ(bytes[12 + 16], 0xF8);  // red: 31 << 11
    EXPECT_EQ(bytes[12 + 17], 0x00);
}

TEST(CursorShape, XCursorPicksDarkAndLightAndKeepsTheMask) {
    std::vector<std::uint8_t> bytes = EncodeXCursor(Sample());
    ASSERT_EQ(bytes.size(), 12u + 6 + 4 + 4);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 8, bytes.begin() + 12),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x10}));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.begin() + 18),
              (std::vector<std::uint8_t>{0, 0, 0, 0xFF, 0xFF, 0xFF}));
    // Dark pixels in the bitmap: every other one of the first row, and the red one.
    EXPECT_EQ(bytes[18], 0xAA);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<std::uint8_t>{0xFF, 0x80, 0x80, 0x80}));
}

TEST(CursorShape, ImagesOutsideTheRulesAreNotSent) {
    PixelFormat rgb32{32, 24, 0, 1, 255, 255, 255, 16, 8, 0};
    CursorImage hidden;  // 0 x 0 hides the pointer
    EXPECT_EQ(EncodeRichCursor(hidden, rgb32).size(), 12u);
    EXPECT_EQ(EncodeXCursor(hidden).size(), 12u);

    CursorImage huge;
    huge.width = huge.height = kCursorLimit + 1;
    huge.argb.assign(static_cast<std::size_t>(huge.width) * static_cast<std::size_t>(huge.height), 0xFF000000);
    CursorImage hotOutside = Sample();
    hotOutside.hotX = 9;
    CursorImage shortPixels = Sample();
    shortPixels.argb.pop_back();
    CursorImage negative = Sample();
    negative.width = -9;
    for (const CursorImage& image : {huge, hotOutside, shortPixels, negative}) {
        EXPECT_TRUE(EncodeRichCursor(image, rgb32).empty());
        EXPECT_TRUE(EncodeXCursor(image).empty());
    }
    PixelFormat mapped = rgb32;
    mapped.trueColour = 0;
    EXPECT_TRUE(EncodeRichCursor(Sample(), mapped).empty());

    CursorImage largest;
    largest.width = largest.height = kCursorLimit;
    largest.argb.assign(static_cast<std::size_t>(kCursorLimit) * kCursorLimit, 0xFFFFFFFF);
    EXPECT_EQ(EncodeRichCursor(largest, rgb32).size(), 12u + kCursorLimit * kCursorLimit * 4 + kCursorLimit * kCursorLimit / 8);
}

}  // namespace
}  // namespace tessmirel
