#include <gtest/gtest.h>

#include <functional>

#include "capture/DevCpyFrameBuffer.h"
#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualScreen.h"
#include "tests/capture/CaptureTestSupport.h"

namespace tessmirel::test {
namespace {

using platform::VirtualScreenSwitches;

// A colour for every pixel that differs in each channel from its neighbours'.
std::uint16_t PatternColour(int x, int y) {
    return static_cast<std::uint16_t>(((x * 7 + y) & 31) << 11 | ((x + y * 5) & 63) << 5 |
                                      ((x * 3 + y * 11) & 31));
}

struct InitFailure {
    const char* name;
    std::function<void(VirtualScreenSwitches&)> arrange;
    const char* line;
};

class DevCpyInitFailure : public ::testing::TestWithParam<InitFailure> {};

TEST_P(DevCpyInitFailure, FailsWithItsLineWithoutLineFeed) {
    platform::VirtualDevice device(240, 320);
    platform::VirtualScreen screen(device);
    CapturedLog log;
    VirtualScreenSwitches switches;
    GetParam().arrange(switches);
    device.SetSwitches(switches);
    {
        DevCpyFrameBuffer source(screen, log.Log());
        EXPECT_FALSE(source.Init(0));
        const std::uint8_t* frame = nullptr;
        EXPECT_TRUE(source.GetFrame(frame));  // a source whose Init failed still does no harm
    }
    EXPECT_EQ(log.Text(), GetParam().line);
}

constexpr char kClipBox[] = "#FB Could not get clip box";

INSTANTIATE_TEST_SUITE_P(
    Screens, DevCpyInitFailure,
    ::testing::Values(
        InitFailure{"NoDeviceContext", [](auto& s) { s.noScreenContext = true; },
                    "#FB Could not getDC"},
        InitFailure{"NoClipBox", [](auto& s) { s.noClipBox = true; }, kClipBox},
        InitFailure{"NoBitmap", [](auto& s) { s.noBitmap = true; }, "#FB Error creating bitmap!"},
        // A clip box that gives no servable size counts as none.
        InitFailure{"EmptyClipBox", [](auto& s) { s.clipRight = 0; }, kClipBox},
        InitFailure{"NegativeBottom", [](auto& s) { s.clipBottom = -5; }, kClipBox},
        InitFailure{"AbsurdClipBox", [](auto& s) { s.clipRight = 40000; s.clipBottom = 40000; },
                    kClipBox}),
    [](const auto& test) { return std::string(test.param.name); });

// Widths around multiples of 4 (rows of 3-byte pixels then need 0 to 3 filler bytes).
class DevCpyWidth : public ::testing::TestWithParam<int> {};

TEST_P(DevCpyWidth, RowsComeOutTopDownWithoutShear) {
    const int width = GetParam();
    const int height = 5;
    platform::VirtualDevice device(width, height);
    platform::VirtualScreen screen(device);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) device.SetPixel(x, y, PatternColour(x, y));
    CapturedLog log;
    DevCpyFrameBuffer source(screen, log.Log());
    ASSERT_TRUE(source.Init(0));
    ASSERT_EQ(source.width, width);
    ASSERT_EQ(source.height, height);
    const std::uint8_t* frame = nullptr;
    ASSERT_TRUE(source.GetFrame(frame));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(FramePixelAs565(source, frame, x, y), PatternColour(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Widths, DevCpyWidth,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 237, 238, 239, 240));

// The bitmap's 8 bits a channel go into an Xrgb8888 frame as they are.
TEST(DevCpyFrameBuffer, KnownColoursConvertExactly) {
    const struct { std::uint16_t colour; } colours[] = {{0x0821}, {0xFFFF}, {0xF800}, {0x07E0},
                                                         {0x001F}, {0x0000}};
    platform::VirtualDevice device(8, 1);
    platform::VirtualScreen screen(device);
    for (int x = 0; x < 6; ++x) device.SetPixel(x, 0, colours[x].colour);
    CapturedLog log;
    DevCpyFrameBuffer source(screen, log.Log());
    ASSERT_TRUE(source.Init(0));
    const std::uint8_t* frame = nullptr;
    ASSERT_TRUE(source.GetFrame(frame));
    EXPECT_EQ(source.PixelForm(), FramePixelForm::Xrgb8888);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(FramePixelAs565(source, frame, x, 0), colours[x].colour) << x;
    EXPECT_EQ(FramePixel32(frame, 8, 0, 0), 0x080408u);  // 0x0821: red 1, green 1, blue 1 widened
    EXPECT_EQ(FramePixel32(frame, 8, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(log.Text(), "");
}

TEST(DevCpyFrameBuffer, ClipBoxNotAtZeroStillSizesByRightAndBottomAndCopiesFromTheOrigin) {
    platform::VirtualDevice device(60, 40);
    platform::VirtualScreen screen(device);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) device.SetPixel(x, y, PatternColour(x, y));
    const struct { int left, top, right, bottom; } boxes[] = {
        {10, 20, -1, -1}, {59, 0, -1, -1}, {0, 39, -1, -1}, {5, 5, 30, 17}};
    for (const auto& box : boxes) {
        VirtualScreenSwitches switches;
        switches.clipLeft = box.left;
        switches.clipTop = box.top;
        if (box.right >= 0) switches.clipRight = box.right;
        if (box.bottom >= 0) switches.clipBottom = box.bottom;
        device.SetSwitches(switches);
        const int width = box.right < 0 ? 60 : box.right;
        const int height = box.bottom < 0 ? 40 : box.bottom;

        CapturedLog log;
        DevCpyFrameBuffer source(screen, log.Log());
        ASSERT_TRUE(source.Init(0));
        EXPECT_EQ(source.width, width);
        EXPECT_EQ(source.height, height);
        const std::uint8_t* frame = nullptr;
        ASSERT_TRUE(source.GetFrame(frame));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(FramePixelAs565(source, frame, x, y), PatternColour(x, y))
                    << "box " << box.left << "," << box.top << " at " << x << "," << y;
    }
}

}  // namespace
}  // namespace tessmirel::test
