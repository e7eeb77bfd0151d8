// A libvncclient viewer drives a private Xvfb through a running server that shows that display
// and injects with the XTest backend; an X client there sees the keys and clicks at the
// viewer's pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/x11/X11Screen.h"
#include "platform/linux/xtest/XTestInput.h"
#include "tests/input/XEventWindow.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The server serves the display's own picture and injects into the same display, each on a
// connection of its own, as start-up builds them for --screen x11 --input xtest; a viewer is
// connected and has its first picture.
class XTestEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed; skipping";
        ASSERT_FALSE(xvfb.Start(kWidth, kHeight, 24).empty()) << xvfb.Error();
        std::string why;
        ASSERT_TRUE(window.Open(xvfb.Display(), why)) << why;
        auto screen = platform::X11Screen::Open(xvfb.Display(), why);
        ASSERT_TRUE(screen) << why;
        server.Platform().screen = std::move(screen);
        auto input = platform::XTestInput::Open(xvfb.Display(), why);
        ASSERT_TRUE(input) << why;
        server.Platform().input = std::move(input);
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(viewer.Connect(server.Port(), test::VncViewer::Options{}));
        ASSERT_TRUE(viewer.WaitForUpdates(1));
    }

    test::XvfbServer xvfb;
    test::XEventWindow window;
    test::VirtualServer server;
    test::VncViewer viewer;
};

TEST_F(XTestEndToEnd, ViewerTypesAndClicksOnTheXDisplay) {
    ASSERT_EQ(viewer.Width(), kWidth);
    ASSERT_EQ(viewer.Height(), kHeight);
    for (char character : std::string("Hi, X!")) {
        viewer.SendKey(static_cast<std::uint8_t>(character), true);
        viewer.SendKey(static_cast<std::uint8_t>(character), false);
    }
    viewer.SendPointer(320, 240, 1);
    viewer.SendPointer(320, 240, 0);
    viewer.SendPointer(17, 470, 4);
    viewer.SendPointer(17, 470, 0);

    auto presses = window.WaitForPresses(8);
    ASSERT_EQ(presses.size(), 8u);
    EXPECT_EQ(test::XEventWindow::TypedText(presses), "Hi, X!");
    EXPECT_EQ(presses[6].kind, test::SeenPress::Kind::Button);
    EXPECT_EQ(presses[6].button, 1u);
    EXPECT_EQ(presses[6].x, 320);
    EXPECT_EQ(presses[6].y, 240);
    EXPECT_EQ(presses[7].button, 3u);
    EXPECT_EQ(presses[7].x, 17);
    EXPECT_EQ(presses[7].y, 470);
}

// Scrolling and pasting: the middle button and the wheel as viewers send them, one press and
// release per notch, reach an X client as the buttons of the same numbers.
TEST_F(XTestEndToEnd, MiddleButtonAndWheelReachTheXDisplay) {
    // Button N is bit N - 1 of the mask; the middle button held across a notch of the wheel.
    const std::uint8_t masks[] = {0x02, 0x00, 0x08, 0x00, 0x10, 0x00, 0x12, 0x02, 0x00,
                                  0x20, 0x00, 0x40, 0x00};
    for (std::uint8_t mask : masks) viewer.SendPointer(100, 200, mask);
    auto presses = window.WaitForPresses(7);
    ASSERT_EQ(presses.size(), 7u);
    const unsigned expected[] = {2, 4, 5, 2, 5, 6, 7};
    for (std::size_t i = 0; i < presses.size(); ++i) {
        EXPECT_EQ(presses[i].kind, test::SeenPress::Kind::Button) << i;
        EXPECT_EQ(presses[i].button, expected[i]) << i;
        EXPECT_EQ(presses[i].x, 100) << i;
        EXPECT_EQ(presses[i].y, 200) << i;
    }
}

}  // namespace
}  // namespace tessmirel
