// The wl_shm formats as the frame reads them: one pixel of known colour laid out in memory as
// each format's definition lays it out (independently of the masks), read back through the
// masks DescribeShmFormat gives.
#include <gtest/gtest.h>

#include <wayland-client-protocol.h>

#include <bit>
#include <vector>

#include "platform/linux/wayland/WaylandPixelLayout.h"

namespace tessmirel::test {
namespace {

constexpr std::uint8_t kRed = 0xC1, kGreen = 0x5A, kBlue = 0x2E;

struct FormatCase {
    std::uint32_t format;
    const char* name;
    std::vector<std::uint8_t> memory;  // the pixel's bytes, lowest address first
    int channelBits;                   // the red and blue channels' bits
};

// A channel's value through its mask, widened to 8 bits by its top bits.
std::uint8_t Channel(std::uint32_t value, std::uint32_t mask) {
    const std::uint32_t v = (value & mask) >> std::countr_zero(mask);
    const int bits = std::popcount(mask);
    return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

std::uint16_t Pack565(std::uint8_t high5, std::uint8_t middle6, std::uint8_t low5) {
    return static_cast<std::uint16_t>(((high5 >> 3) << 11) | ((middle6 >> 2) << 5) | (low5 >> 3));
}

std::vector<std::uint8_t> Bytes(std::uint32_t value, int count) {
    std::vector<std::uint8_t> bytes;
    for (int b = 0; b < count; ++b) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
    return bytes;
}

std::vector<FormatCase> Cases() {
    const std::uint32_t xrgb2101010 = (std::uint32_t{kRed} << 22) |
                                      (std::uint32_t{kGreen} << 12) | (std::uint32_t{kBlue} << 2);
    return {
        // [31:0] X:R:G:B little-endian: blue at the lowest address.
        {WL_SHM_FORMAT_XRGB8888, "XRGB8888", {kBlue, kGreen, kRed, 0x00}, 8},
        {WL_SHM_FORMAT_ARGB8888, "ARGB8888", {kBlue, kGreen, kRed, 0x7F}, 8},
        {WL_SHM_FORMAT_XBGR8888, "XBGR8888", {kRed, kGreen, kBlue, 0x00}, 8},
        {WL_SHM_FORMAT_ABGR8888, "ABGR8888", {kRed, kGreen, kBlue, 0xFF}, 8},
        {WL_SHM_FORMAT_RGBX8888, "RGBX8888", {0x00, kBlue, kGreen, kRed}, 8},
        {WL_SHM_FORMAT_BGRX8888, "BGRX8888", {0x00, kRed, kGreen, kBlue}, 8},
        {WL_SHM_FORMAT_RGB888, "RGB888", {kBlue, kGreen, kRed}, 8},
        {WL_SHM_FORMAT_BGR888, "BGR888", {kRed, kGreen, kBlue}, 8},
        {WL_SHM_FORMAT_XRGB2101010, "XRGB2101010", Bytes(xrgb2101010, 4), 8},
        {WL_SHM_FORMAT_RGB565, "RGB565", Bytes(Pack565(kRed, kGreen, kBlue), 2), 5},
        {WL_SHM_FORMAT_BGR565, "BGR565", Bytes(Pack565(kBlue, kGreen, kRed), 2), 5},
    };
}

TEST(ShmFormatTest, EachFormatsMasksFindItsChannelsInMemory) {
    for (const FormatCase& c : Cases()) {
        platform::ScreenImage image;
        ASSERT_TRUE(platform::DescribeShmFormat(c.format, image)) << c.name;
        EXPECT_STREQ(platform::ShmFormatName(c.format), c.name);
        ASSERT_EQ(image.bitsPerPixel, static_cast<int>(c.memory.size()) * 8) << c.name;
        EXPECT_FALSE(image.msbFirst) << c.name;
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < c.memory.size(); ++b)
            value |= std::uint32_t{c.memory[b]} << (8 * b);
        const auto kept = static_cast<std::uint8_t>(0xFF << (8 - c.channelBits));
        EXPECT_EQ(Channel(value, image.redMask) & kept, kRed & kept) << c.name;
        EXPECT_EQ(Channel(value, image.greenMask) & 0xFC, kGreen & 0xFC) << c.name;
        EXPECT_EQ(Channel(value, image.blueMask) & kept, kBlue & kept) << c.name;
    }
}

TEST(ShmFormatTest, FormatsTheFrameCannotBeMadeFromAreRefused) {
    for (std::uint32_t format : {std::uint32_t{WL_SHM_FORMAT_C8}, std::uint32_t{WL_SHM_FORMAT_NV12},
                                 std::uint32_t{WL_SHM_FORMAT_YUYV}, std::uint32_t{0x12345678}}) {
        platform::ScreenImage image;
        EXPECT_FALSE(platform::DescribeShmFormat(format, image)) << format;
        EXPECT_EQ(image.bitsPerPixel, 0);
    }
}

}  // namespace
}  // namespace tessmirel::test
