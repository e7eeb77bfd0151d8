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

TEST(XTestEndToEnd, ViewerTypesAndClicksOnTheXDisplay) {
    if (!test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed; skipping";
    test::XvfbServer xvfb;
    ASSERT_FALSE(xvfb.Start(kWidth, kHeight, 24).empty()) << xvfb.Error();
    test::XEventWindow window;
    std::string why;
    ASSERT_TRUE(window.Open(xvfb.Display(), why)) << why;

    // The server serves the display's own picture and injects into the same display, each on
    // a connection of its own, as start-up builds them for --screen x11 --input xtest.
    test::VirtualServer server;
    auto screen = platform::X11Screen::Open(xvfb.Display(), why);
    ASSERT_TRUE(screen) << why;
    server.Platform().screen = std::move(screen);
    auto input = platform::XTestInput::Open(xvfb.Display(), why);
    ASSERT_TRUE(input) << why;
    server.Platform().input = std::move(input);
    ASSERT_TRUE(server.Start());

    test::VncViewer viewer;
    ASSERT_TRUE(viewer.Connect(server.Port(), test::VncViewer::Options{}));
    ASSERT_TRUE(viewer.WaitForUpdates(1));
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

}  // namespace
}  // namespace tessmirel
