// The program end to end on a headless sway: `tessmirel --screen wayland --input wayland` says
// which output it serves, announces the output's size, logs the screen-copy source's start as
// any screen copy does, shows a libvncclient viewer what grim shows, and types the viewer's keys
// into the focused client (wev).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"
#include "tests/wayland/HeadlessCompositor.h"

namespace tessmirel::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Stripes of eight colours, top to bottom, so that a flipped or shifted picture shows.
std::string StripesPpm() {
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int stripe = y * 8 / kHeight;
            ppm += static_cast<char>(stripe & 1 ? 0xE0 : 0x10);
            ppm += static_cast<char>(stripe & 2 ? 0xC0 : 0x30);
            ppm += static_cast<char>(stripe & 4 ? 0xA0 : 0x50 + x / 8);
        }
    return ppm;
}

// The frame passes through the program's frame form on its way (RGB565 or 8-bit channels):
// each channel within the 5-bit step.
bool Near(const std::uint8_t* viewerPixel, const std::uint8_t* rgb) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int{viewerPixel[2 - c]} - int{rgb[c]}) > 8) return false;
    return true;
}

TEST(WaylandProgramTest, AViewerSeesTheOutputAndTypesIntoTheFocusedClient) {
    HeadlessCompositor sway;
    if (!sway.StartSway(kWidth, kHeight)) GTEST_SKIP() << "no headless sway: " << sway.Error();
    if (!Installed("/usr/bin/wev")) GTEST_SKIP() << "wev is not installed; skipping";
    const std::string picture = sway.WriteReadable("stripes.ppm", StripesPpm());
    ASSERT_TRUE(sway.SwayCommand("output * bg " + picture + " stretch"));
    const std::string ppm = StripesPpm();
    const std::size_t header = ppm.size() - static_cast<std::size_t>(kWidth) * kHeight * 3;
    const RgbPicture stripes{
        kWidth, kHeight,
        std::vector<std::uint8_t>(ppm.begin() + static_cast<std::ptrdiff_t>(header), ppm.end())};
    RgbPicture shown;
    ASSERT_TRUE(WaitUntil([&] { return (shown = sway.Screenshot()) == stripes; }, 15000))
        << "grim never showed the stripes";

    TemporaryDirectory home;
    const std::uint16_t port = FreePort();
    WriteFile(home.File("Tessmirel.ini"),
              "[Tessmirel]\nName =Wayland\nSecurity =None\nPassword =\nEncoding =Hextile\n"
              "Frequency =50\nDisplay =" + std::to_string(int{port} - 5900) +
                  "\nSilent =1\nIcon =0\nLogging =1\nAutostart =0\nViewerIP =\nViewerPort =0\n"
                  "RepeaterId =0\n");
    ChildProcess program({TESSMIREL_EXECUTABLE, "--home", home.Path(), "--files", home.Path(),
                          "--screen", "wayland:HEADLESS-1", "--input", "wayland", "--ui",
                          "headless", "--listen", "127.0.0.1"},
                         {"WAYLAND_DISPLAY=" + sway.Socket(), "DISPLAY=", "HOME=" + home.Path(),
                          "XDG_CONFIG_HOME=" + home.File("config")},
                         home.File("program.txt"));
    ASSERT_TRUE(WaitUntil([&] { return IsListening(port) || !program.Running(); }, 20000));
    ASSERT_TRUE(program.Running()) << ReadFile(home.File("program.txt"));
    const std::string said = ReadFile(home.File("program.txt"));
    EXPECT_NE(said.find("tessmirel: screen: Wayland output HEADLESS-1 on " + sway.Socket() +
                        ", 320x200, XRGB8888"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("tessmirel: input: Wayland virtual keyboard and pointer"),
              std::string::npos)
        << said;

    // The program's virtual pointer brings the compositor's cursor onto the output: the picture
    // to compare with is the one grim takes now.
    shown = sway.Screenshot();
    ASSERT_EQ(shown.width, kWidth);

    VncViewer viewer;
    VncViewer::Options options;
    options.encodings = "hextile raw";
    ASSERT_TRUE(viewer.Connect(port, options));
    ASSERT_EQ(viewer.Width(), kWidth);
    ASSERT_EQ(viewer.Height(), kHeight);
    std::size_t mismatched = 0;
    const bool same = viewer.WaitForFrame([&] {
        const std::vector<std::uint8_t> frame = viewer.Framebuffer();
        mismatched = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kWidth) * kHeight; ++i)
            if (!Near(&frame[i * 4], &shown.rgb[i * 3])) ++mismatched;
        return mismatched == 0;
    }, 15000);
    EXPECT_TRUE(same) << mismatched << " pixels differ from grim's screenshot";
    // The source's start, logged as for any screen that has a copy and no raw frame buffer.
    const std::string log = ReadFile(home.File("log.txt"));
    EXPECT_NE(log.find("#FB RawFrameBuffer not supported!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("#FB Using: DevCpyFrameBuffer!\n"), std::string::npos) << log;

    auto wev = sway.RunClient({"/usr/bin/stdbuf", "-oL", "/usr/bin/wev"}, home.File("wev.txt"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ReadFile(home.File("wev.txt")).find("wl_keyboard] enter") != std::string::npos;
        },
        15000))
        << ReadFile(home.File("wev.txt"));
    for (char c : std::string("Ok")) {
        ASSERT_TRUE(viewer.SendKey(static_cast<std::uint8_t>(c), true));
        ASSERT_TRUE(viewer.SendKey(static_cast<std::uint8_t>(c), false));
    }
    EXPECT_TRUE(WaitUntil([&] {
        const std::string events = ReadFile(home.File("wev.txt"));
        return events.find("utf8: 'O'") != std::string::npos &&
               events.find("utf8: 'k'") != std::string::npos;
    }, 15000)) << ReadFile(home.File("wev.txt"));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20000), 0) << ReadFile(home.File("program.txt"));
}

}  // namespace
}  // namespace tessmirel::test
