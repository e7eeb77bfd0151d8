// A libvncclient viewer drives a private Xvfb through a running server with the XTest backend;
// an X client on that display sees the keys and clicks at the viewer's pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/xtest/XTestInput.h"
#include "tests/input/XEventWindow.h"
#include "tests/input/XvfbDisplay.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"

namespace tessmirel {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

TEST(XTestEndToEnd, ViewerTypesAndClicksOnTheXDisplay) {
    if (!test::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed; skipping";
    test::XvfbDisplay xvfb;
    std::string why;
    ASSERT_TRUE(xvfb.Start(kWidth, kHeight, why)) << why;
    test::XEventWindow window;
    ASSERT_TRUE(window.Open(xvfb.Name(), why)) << why;

    // The screen is the virtual device at the display's size, so the viewer's pixels scale to
    // the display's pixels exactly as they would from the display's own picture.
    test::VirtualServer::Options options;
    options.width = kWidth;
    options.height = kHeight;
    test::VirtualServer server(options);
    auto input = platform::XTestInput::Open(xvfb.Name(), why);
    ASSERT_TRUE(input) << why;
    server.Platform().input = std::move(input);
    ASSERT_TRUE(server.Start());

    test::VncViewer viewer;
    ASSERT_TRUE(viewer.Connect(server.Port(), test::VncViewer::Options{}));
    ASSERT_TRUE(viewer.WaitForUpdates(1));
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
