#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/x11/X11PixelConverter.h"

namespace tessmirel::platform {
namespace {

X11PixelFormat Format(int bits, bool msbFirst, std::uint32_t red, std::uint32_t green,
                      std::uint32_t blue) {
    return X11PixelFormat{bits, msbFirst, red, green, blue};
}

TEST(X11PixelConverter, AcceptsTrueColourLayoutsOnly) {
    const struct { const char* name; X11PixelFormat format; bool accepted; } cases[] = {
        {"rgb565", Format(16, false, 0xF800, 0x07E0, 0x001F), true},
        {"rgb555", Format(16, false, 0x7C00, 0x03E0, 0x001F), true},
        {"xrgb32", Format(32, false, 0xFF0000, 0x00FF00, 0x0000FF), true},
        {"xbgr32", Format(32, true, 0x0000FF, 0x00FF00, 0xFF0000), true},
        {"rgb24", Format(24, false, 0xFF0000, 0x00FF00, 0x0000FF), true},
        {"rgb30", Format(32, false, 0x3FF00000, 0x000FFC00, 0x000003FF), true},
        {"eightBits", Format(8, false, 0xE0, 0x1C, 0x03), false},
        {"noRed", Format(32, false, 0, 0x00FF00, 0x0000FF), false},
        {"splitMask", Format(32, false, 0xF0F000, 0x000F00, 0x0000FF), false},
        {"overlap", Format(32, false, 0xFF8000, 0x00FF00, 0x0000FF), false},
        {"outsidePixel", Format(16, false, 0x1F0000, 0x07E0, 0x001F), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11PixelConverter::For(c.format).has_value(), c.accepted) << c.name;
}

TEST(X11PixelConverter, SplitsPixelsByTheirMasksAndWidensNarrowChannels) {
    const struct {
        const char* name;
        X11PixelFormat format;
        std::uint32_t pixel;
        std::uint8_t blue, green, red;
    } cases[] = {
        {"565 one step", Format(16, false, 0xF800, 0x07E0, 0x001F), 0x0821, 8, 4, 8},
        {"565 white", Format(16, false, 0xF800, 0x07E0, 0x001F), 0xFFFF, 255, 255, 255},
        {"565 red", Format(16, false, 0xF800, 0x07E0, 0x001F), 0xF800, 0, 0, 255},
        {"565 30/62/2", Format(16, false, 0xF800, 0x07E0, 0x001F), (30u << 11) | (62u << 5) | 2,
         16, 250, 246},
        {"xrgb", Format(32, false, 0xFF0000, 0x00FF00, 0x0000FF), 0xAB123456, 0x56, 0x34, 0x12},
        {"xbgr", Format(32, false, 0x0000FF, 0x00FF00, 0xFF0000), 0x00123456, 0x12, 0x34, 0x56},
        {"rgb30", Format(32, false, 0x3FF00000, 0x000FFC00, 0x000003FF),
         (0x3FFu << 20) | (0x200u << 10) | 0x004, 0x01, 0x80, 0xFF},
    };
    for (const auto& c : cases) {
        auto converter = X11PixelConverter::For(c.format);
        ASSERT_TRUE(converter) << c.name;
        std::uint8_t blue = 0, green = 0, red = 0;
        converter->Split(c.pixel, blue, green, red);
        EXPECT_EQ(blue, c.blue) << c.name;
        EXPECT_EQ(green, c.green) << c.name;
        EXPECT_EQ(red, c.red) << c.name;
    }
}

TEST(X11PixelConverter, WidenedChannelsReduceBackToTheSamePixel) {
    auto converter = X11PixelConverter::For(Format(16, false, 0xF800, 0x07E0, 0x001F));
    ASSERT_TRUE(converter);
    for (std::uint32_t pixel = 0; pixel <= 0xFFFF; ++pixel) {
        std::uint8_t blue, green, red;
        converter->Split(pixel, blue, green, red);
        const std::uint32_t back = ((red & 0xF8u) << 8) | ((green & 0xFCu) << 3) | (blue >> 3);
        ASSERT_EQ(back, pixel);
    }
}

TEST(X11PixelConverter, WritesRowsInTheBitmapsOwnOrderAndByteOrder) {
    // A 3 x 2 image of 16-bit pixels, most significant byte first, rows padded to 8 bytes.
    const std::vector<std::uint8_t> image = {
        0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0xEE, 0xEE,   // red, green, blue
        0xFF, 0xFF, 0x08, 0x21, 0x00, 0x00, 0xEE, 0xEE};  // white, (8,4,8), black
    auto converter = X11PixelConverter::For(Format(16, true, 0xF800, 0x07E0, 0x001F));
    ASSERT_TRUE(converter);
    const std::uint8_t filler = 0xAA;
    const std::vector<std::uint8_t> topRow = {0, 0, 255, 0, 255, 0, 255, 0, 0,
                                              filler, filler, filler};
    const std::vector<std::uint8_t> bottomRow = {255, 255, 255, 8, 4, 8, 0, 0, 0,
                                                 filler, filler, filler};

    BitmapDescription bottomUp;
    bottomUp.width = 3;
    bottomUp.height = 2;
    std::vector<std::uint8_t> bitmap(24, filler);
    converter->WriteBitmap(image.data(), 8, 3, 2, bottomUp, bitmap.data());
    std::vector<std::uint8_t> expected = bottomRow;  // the bottom row is stored first
    expected.insert(expected.end(), topRow.begin(), topRow.end());
    EXPECT_EQ(bitmap, expected);

    BitmapDescription topDown = bottomUp;
    topDown.height = -2;
    std::fill(bitmap.begin(), bitmap.end(), filler);
    converter->WriteBitmap(image.data(), 8, 3, 2, topDown, bitmap.data());
    expected = topRow;
    expected.insert(expected.end(), bottomRow.begin(), bottomRow.end());
    EXPECT_EQ(bitmap, expected);

    // A bitmap smaller than the image takes only what it has room for.
    BitmapDescription small;
    small.width = 1;
    small.height = 1;
    std::vector<std::uint8_t> one(4, filler);
    converter->WriteBitmap(image.data(), 8, 3, 2, small, one.data());
    EXPECT_EQ(one, (std::vector<std::uint8_t>{0, 0, 255, filler}));
}

}  // namespace
}  // namespace tessmirel::platform
