#include <gtest/gtest.h>

#include <vector>

#include "capture/Rgb565Conversion.h"

namespace tessmirel {
namespace {

TEST(Rgb565Conversion, DropsTheLowBitsOfEachChannel) {
    const struct { std::uint8_t blue, green, red; std::uint16_t value; } cases[] = {
        {8, 4, 8, 0x0821},
        {255, 255, 255, 0xFFFF},
        {0, 0, 255, 0xF800},
        {0, 255, 0, 0x07E0},
        {255, 0, 0, 0x001F},
        {0, 0, 0, 0x0000},
        {7, 3, 7, 0x0000},          // below one step of every channel
        {0x0F, 0x07, 0x0F, 0x0821}, // truncated, not rounded
        {0x80, 0x80, 0x80, 0x8410},
        {0x12, 0x34, 0x56, 0x51A2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rgb565FromBgr(c.blue, c.green, c.red), c.value)
            << int(c.blue) << "," << int(c.green) << "," << int(c.red);
}

TEST(Rgb565Conversion, RowLengthIsAMultipleOfFour) {
    const struct { std::int32_t width; std::size_t length; } cases[] = {
        {1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {237, 712}, {238, 716}, {240, 720}, {1024, 3072}};
    for (const auto& c : cases) EXPECT_EQ(DibRowLength(c.width), c.length) << c.width;
}

TEST(Rgb565Conversion, BottomUpRowsBecomeTopDownAndFillerIsSkipped) {
    // 3 pixels wide: 9 bytes of pixels and 3 of filler per row; 2 rows, the top one stored last.
    const std::uint8_t filler = 0xAA;
    std::vector<std::uint8_t> dib = {
        // bottom row: red, green, blue
        0, 0, 255, 0, 255, 0, 255, 0, 0, filler, filler, filler,
        // top row: white, (8,4,8), black
        255, 255, 255, 8, 4, 8, 0, 0, 0, filler, filler, filler};
    std::vector<std::uint8_t> out(3 * 2 * 2);
    ConvertBottomUpDibToRgb565(dib.data(), 3, 2, out.data());
    const std::vector<std::uint8_t> expected = {
        0xFF, 0xFF, 0x21, 0x08, 0x00, 0x00,   // top row, least significant byte first
        0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00};  // bottom row
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace tessmirel
