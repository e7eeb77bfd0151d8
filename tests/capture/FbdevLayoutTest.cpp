#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Screen.h"
#include "platform/linux/fbdev/FbdevLayout.h"

namespace tessmirel::platform {
namespace {

FbGeometry Rgb565(std::uint32_t width, std::uint32_t height) {
    FbGeometry g;
    g.xres = g.xresVirtual = width;
    g.yres = g.yresVirtual = height;
    g.bitsPerPixel = 16;
    g.red = {11, 5};
    g.green = {5, 6};
    g.blue = {0, 5};
    g.lineLength = width * 2;
    g.memoryLength = width * height * 2;
    return g;
}

FbGeometry Xrgb32(std::uint32_t width, std::uint32_t height) {
    FbGeometry g = Rgb565(width, height);
    g.bitsPerPixel = 32;
    g.red = {16, 8};
    g.green = {8, 8};
    g.blue = {0, 8};
    g.lineLength = width * 4;
    g.memoryLength = width * height * 4;
    return g;
}

TEST(FbdevLayout, ReportedFormat) {
    struct Case {
        const char* name;
        void (*change)(FbGeometry&);
        std::uint16_t format;
    };
    const Case cases[] = {
        {"rgb565", [](FbGeometry&) {}, FORMAT_565},
        {"rgb555", [](FbGeometry& g) { g.red = {10, 5}; g.green = {5, 5}; }, FORMAT_555},
        {"bgr565", [](FbGeometry& g) { g.red = {0, 5}; g.blue = {11, 5}; }, FORMAT_OTHER},
        {"xrgb32", [](FbGeometry& g) { g = Xrgb32(8, 8); }, FORMAT_565},
        {"xbgr32", [](FbGeometry& g) { g = Xrgb32(8, 8); g.red = {0, 8}; g.blue = {16, 8}; },
         FORMAT_565},
        {"rgb24", [](FbGeometry& g) { g = Xrgb32(8, 8); g.bitsPerPixel = 24; }, FORMAT_565},
        {"channelPastPixel",
         [](FbGeometry& g) { g = Xrgb32(8, 8); g.bitsPerPixel = 24; g.red = {24, 8}; },
         FORMAT_OTHER},
        {"tenBitChannels",
         [](FbGeometry& g) { g = Xrgb32(8, 8); g.red = {20, 10}; g.green = {10, 10};
                             g.blue = {0, 10}; },
         FORMAT_OTHER},
        {"sameOffsets", [](FbGeometry& g) { g = Xrgb32(8, 8); g.green = {16, 8}; }, FORMAT_OTHER},
        {"palette8", [](FbGeometry& g) { g.bitsPerPixel = 8; }, FORMAT_OTHER},
        {"grayscale", [](FbGeometry& g) { g.grayscale = 1; }, FORMAT_OTHER},
        {"nonstandard", [](FbGeometry& g) { g.nonstd = 1; }, FORMAT_OTHER},
        {"pseudoColour", [](FbGeometry& g) { g.visual = 3; }, FORMAT_OTHER},
        {"planes", [](FbGeometry& g) { g.type = 1; }, FORMAT_OTHER},
    };
    for (const Case& c : cases) {
        FbGeometry g = Rgb565(8, 8);
        c.change(g);
        EXPECT_EQ(ReportedFormat(g), c.format) << c.name;
    }
}

TEST(FbdevLayout, ShownPage) {
    struct Case {
        const char* name;
        void (*change)(FbGeometry&);
        bool found;
        std::size_t firstByte;
        std::size_t rowStride;
    };
    const Case cases[] = {
        {"packed", [](FbGeometry&) {}, true, 0, 480},
        {"paddedRows", [](FbGeometry& g) { g.lineLength = 512; g.memoryLength = 512 * 320; },
         true, 0, 512},
        {"secondPage",
         [](FbGeometry& g) { g.yresVirtual = 640; g.yoffset = 320; g.memoryLength = 480 * 640; },
         true, 480 * 320, 480},
        {"pannedRight",
         [](FbGeometry& g) { g.xresVirtual = 256; g.xoffset = 16; g.lineLength = 512;
                             g.memoryLength = 512 * 320; },
         true, 32, 512},
        {"strideFromVirtualWidth",
         [](FbGeometry& g) { g.xresVirtual = 256; g.lineLength = 0; g.memoryLength = 512 * 320; },
         true, 0, 512},
        {"lastRowWithoutPadding",  // the last row needs only its pixels, not a whole line
         [](FbGeometry& g) { g.lineLength = 512; g.memoryLength = 512 * 319 + 480; }, true, 0,
         512},
        {"xrgb32", [](FbGeometry& g) { g = Xrgb32(240, 320); }, true, 0, 960},
        {"pageEndsPastMemory",
         [](FbGeometry& g) { g.yoffset = 1; }, false, 0, 0},
        {"memoryOneByteShort", [](FbGeometry& g) { g.memoryLength -= 1; }, false, 0, 0},
        {"rowWiderThanStride", [](FbGeometry& g) { g.lineLength = 478; }, false, 0, 0},
        {"panPastStride",
         [](FbGeometry& g) { g.xoffset = 1; }, false, 0, 0},
        {"zeroWidth", [](FbGeometry& g) { g.xres = 0; }, false, 0, 0},
        {"zeroHeight", [](FbGeometry& g) { g.yres = 0; }, false, 0, 0},
        {"absurdHeight", [](FbGeometry& g) { g.yres = 0xFFFFFFFFu; }, false, 0, 0},
        {"absurdOffsets",
         [](FbGeometry& g) { g.yoffset = 0xFFFFFFFFu; g.lineLength = 0xFFFFFFFFu;
                             g.memoryLength = 0xFFFFFFFFu; },
         false, 0, 0},
        {"hugeVirtualWidth",
         [](FbGeometry& g) { g.lineLength = 0; g.xresVirtual = 0xFFFFFFFFu; g.yoffset = 7; },
         false, 0, 0},
        {"eightBits", [](FbGeometry& g) { g.bitsPerPixel = 8; }, false, 0, 0},
    };
    for (const Case& c : cases) {
        FbGeometry g = Rgb565(240, 320);
        c.change(g);
        std::optional<FbPage> page = ShownPage(g);
        ASSERT_EQ(page.has_value(), c.found) << c.name;
        if (!page) continue;
        EXPECT_EQ(page->firstByte, c.firstByte) << c.name;
        EXPECT_EQ(page->rowStride, c.rowStride) << c.name;
        // Every byte the page covers is inside the memory.
        EXPECT_LE(page->firstByte + (page->height - 1) * page->rowStride +
                      page->width * page->bytesPerPixel,
                  g.memoryLength)
            << c.name;
    }
}

std::uint16_t ShadowPixel(const std::vector<std::uint8_t>& shadow, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 2;
    return static_cast<std::uint16_t>(shadow[at] | (shadow[at + 1] << 8));
}

TEST(FbdevLayout, CopiesPaddedRowsOfTheShownPageIntoPackedRows) {
    // 5 x 3 pixels, rows of 14 bytes (4 of padding), two pages; the second one is shown.
    FbGeometry g = Rgb565(5, 3);
    g.yresVirtual = 6;
    g.yoffset = 3;
    g.lineLength = 14;
    g.memoryLength = 14 * 6;
    std::vector<std::uint8_t> memory(g.memoryLength, 0xEE);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint16_t value = static_cast<std::uint16_t>(y * 100 + x);
            std::memcpy(&memory[y * 14 + x * 2], &value, 2);
        }
    std::vector<std::uint8_t> shadow(5 * 3 * 2, 0);
    ASSERT_TRUE(CopyShownPage(memory.data(), memory.size(), g, 5, 3, shadow.data()));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(ShadowPixel(shadow, 5, x, y), (y + 3) * 100 + x);
}

TEST(FbdevLayout, ConvertsWidePixelsByTheirChannels) {
    const struct { std::uint32_t pixel; std::uint16_t rgb565; } xrgb[] = {
        {0x00FF0000, 0xF800}, {0x0000FF00, 0x07E0}, {0x000000FF, 0x001F},
        {0xFFFFFFFF, 0xFFFF}, {0x00080408, 0x0821}, {0x000F070F, 0x0821}, {0xAB000000, 0x0000}};
    FbGeometry g = Xrgb32(7, 1);
    g.lineLength = 7 * 4 + 4;
    g.memoryLength = g.lineLength;
    std::vector<std::uint8_t> memory(g.memoryLength, 0x77);
    for (int x = 0; x < 7; ++x) std::memcpy(&memory[x * 4], &xrgb[x].pixel, 4);
    std::vector<std::uint8_t> shadow(7 * 2);
    ASSERT_TRUE(CopyShownPage(memory.data(), memory.size(), g, 7, 1, shadow.data()));
    for (int x = 0; x < 7; ++x) EXPECT_EQ(ShadowPixel(shadow, 7, x, 0), xrgb[x].rgb565) << x;

    // 24-bit, blue first in memory (blue at offset 0), red at 16.
    FbGeometry g24 = Xrgb32(2, 1);
    g24.bitsPerPixel = 24;
    g24.lineLength = 8;
    g24.memoryLength = 8;
    const std::vector<std::uint8_t> memory24 = {0x08, 0x04, 0x08, 0x00, 0x00, 0xFF, 0, 0};
    std::vector<std::uint8_t> shadow24(4);
    ASSERT_TRUE(CopyShownPage(memory24.data(), memory24.size(), g24, 2, 1, shadow24.data()));
    EXPECT_EQ(ShadowPixel(shadow24, 2, 0, 0), 0x0821);
    EXPECT_EQ(ShadowPixel(shadow24, 2, 1, 0), 0xF800);
}

TEST(FbdevLayout, RefusesToCopyWhatItCannotReadWholly) {
    FbGeometry g = Rgb565(4, 4);
    std::vector<std::uint8_t> memory(g.memoryLength, 1);
    std::vector<std::uint8_t> shadow(4 * 4 * 2, 0);
    const std::vector<std::uint8_t> untouched = shadow;

    FbGeometry claimsMore = g;  // the driver says more than was mapped
    claimsMore.yres = 5;
    EXPECT_FALSE(CopyShownPage(memory.data(), memory.size(), claimsMore, 4, 5, shadow.data()));
    FbGeometry flipped = g;  // a page beyond the mapping
    flipped.yoffset = 4;
    flipped.memoryLength = 64;
    EXPECT_FALSE(CopyShownPage(memory.data(), memory.size(), flipped, 4, 4, shadow.data()));
    EXPECT_FALSE(CopyShownPage(memory.data(), memory.size(), g, 4, 3, shadow.data()));
    FbGeometry other = g;
    other.red = {10, 5};
    other.green = {5, 5};
    EXPECT_FALSE(CopyShownPage(memory.data(), memory.size(), other, 4, 4, shadow.data()));
    EXPECT_FALSE(CopyShownPage(nullptr, 0, g, 4, 4, shadow.data()));
    EXPECT_EQ(shadow, untouched);
}

}  // namespace
}  // namespace tessmirel::platform
