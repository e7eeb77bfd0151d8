// The kiosk case: cage running one client on the headless backend. Its output is copied as
// sway's is; its seat offers no virtual keyboard, which a named input reports at start.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdlib>

#include "app/PlatformFactory.h"
#include "platform/linux/wayland/WaylandInput.h"
#include "platform/linux/wayland/WaylandScreen.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/wayland/HeadlessCompositor.h"

namespace tessmirel::test {
namespace {

// 8-bit red, green, blue of a copy, read through its masks (the 8-bit formats a compositor
// on the pixman renderer hands out).
RgbPicture PictureOf(const platform::ScreenImage& image) {
    RgbPicture picture{image.width, image.height, {}};
    const int bytes = image.bitsPerPixel / 8;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* at =
                image.pixels + static_cast<std::ptrdiff_t>(y) * image.rowStride + x * bytes;
            std::uint32_t value = 0;
            for (int b = 0; b < bytes; ++b) value |= std::uint32_t{at[b]} << (8 * b);
            for (std::uint32_t mask : {image.redMask, image.greenMask, image.blueMask})
                picture.rgb.push_back(
                    static_cast<std::uint8_t>((value & mask) >> std::countr_zero(mask)));
        }
    return picture;
}

TEST(CageKioskTest, OutputIsCopiedAndTheMissingVirtualKeyboardIsAnError) {
    if (!Installed("/usr/bin/wev")) GTEST_SKIP() << "wev is not installed; skipping";
    HeadlessCompositor cage;
    if (!cage.StartCage({"/usr/bin/wev"})) GTEST_SKIP() << "no headless cage: " << cage.Error();
    setenv("WAYLAND_DISPLAY", cage.Socket().c_str(), 1);

    std::string error;
    auto screen = platform::WaylandScreen::Open("", error);
    ASSERT_TRUE(screen) << error;
    auto copy = screen->CreateCopy();
    platform::ScreenImage image;
    ASSERT_TRUE(copy->Capture(image));
    ASSERT_EQ(image.bitsPerPixel, 32) << screen->FormatName();
    // The client may still be drawing its first frame: the copy must come to show what grim
    // shows once the screen has settled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (PictureOf(image) != cage.Screenshot()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the copy never matched grim's";
        ASSERT_TRUE(copy->Capture(image));
    }

    // Asked for by name, input that the compositor cannot give is an error, not a silent
    // recorder; under auto the screen is kept and the input falls back.
    TemporaryDirectory home;
    CommandLine line;
    line.home = home.Path();
    line.files = home.Path();
    line.screen = "wayland";
    line.input = "wayland";
    auto named = BuildPlatform(line, error);
    EXPECT_EQ(named, nullptr);
    EXPECT_NE(error.find("offers no virtual keyboard"), std::string::npos) << error;
    line.input = "auto";
    auto automatic = BuildPlatform(line, error);
    ASSERT_NE(automatic, nullptr) << error;
    EXPECT_EQ(automatic->screenKind, "wayland");
}

}  // namespace
}  // namespace tessmirel::test
