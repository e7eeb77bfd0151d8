// Keys by position: a libvncclient viewer sends QEMU extended key events through the modern
// protocol to a private Xvfb injected with XTest. The scan code decides the key, whatever the
// keysym says and whatever layout the display has.
#include <gtest/gtest.h>
#include <rfb/rfbclient.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/x11/X11Screen.h"
#include "platform/linux/xtest/XTestInput.h"
#include "tests/input/XEventWindow.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel {
namespace {

void Quiet(const char*, ...) {}

class QemuKeyEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed; skipping";
        ASSERT_FALSE(xvfb.Start(320, 240, 24).empty()) << xvfb.Error();
        std::string why;
        ASSERT_TRUE(window.Open(xvfb.Display(), why)) << why;
        auto screen = platform::X11Screen::Open(xvfb.Display(), why);
        ASSERT_TRUE(screen) << why;
        server.Platform().screen = std::move(screen);
        auto input = platform::XTestInput::Open(xvfb.Display(), why);
        ASSERT_TRUE(input) << why;
        server.Platform().input = std::move(input);
        server.options.protocol = ProtocolMode::Modern;
        ASSERT_TRUE(server.Start());

        rfbClientLog = Quiet;
        rfbClientErr = Quiet;
        client = rfbGetClient(8, 3, 4);
        client->appData.encodingsString = "raw";
        std::free(client->serverHost);
        client->serverHost = strdup("127.0.0.1");
        client->serverPort = server.Port();
        int argc = 0;
        if (!rfbInitClient(client, &argc, nullptr)) client = nullptr;
        ASSERT_NE(client, nullptr);
        // The server announces the event in an update; only then does the library send it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!SupportsClient2Server(client, rfbQemuEvent) &&
               std::chrono::steady_clock::now() < deadline) {
            const int ready = WaitForMessage(client, 20000);
            ASSERT_GE(ready, 0);
            if (ready > 0) {
                ASSERT_TRUE(HandleRFBServerMessage(client));
            }
        }
        ASSERT_TRUE(SupportsClient2Server(client, rfbQemuEvent));
    }
    void TearDown() override {
        if (client == nullptr) return;
        std::free(client->frameBuffer);
        client->frameBuffer = nullptr;
        rfbClientCleanup(client);
    }
    void Press(std::uint32_t keysym, std::uint32_t scanCode) {
        ASSERT_TRUE(SendExtendedKeyEvent(client, keysym, scanCode, TRUE));
        ASSERT_TRUE(SendExtendedKeyEvent(client, keysym, scanCode, FALSE));
    }

    test::XvfbServer xvfb;
    test::XEventWindow window;
    test::VirtualServer server;
    rfbClient* client = nullptr;
};

TEST_F(QemuKeyEndToEnd, TheScanCodeDecidesTheKey) {
    // Keysyms that disagree with their scan codes: the A, S and 1 positions (0x1E, 0x1F, 0x02),
    // and Shift held by position around the 1.
    Press('q', 0x1E);
    Press('w', 0x1F);
    ASSERT_TRUE(SendExtendedKeyEvent(client, 0xFFE1, 0x2A, TRUE));
    Press('x', 0x02);
    ASSERT_TRUE(SendExtendedKeyEvent(client, 0xFFE1, 0x2A, FALSE));
    auto presses = window.WaitForPresses(3);
    EXPECT_EQ(test::XEventWindow::TypedText(presses), "as!");
}

TEST_F(QemuKeyEndToEnd, TheDisplaysLayoutNamesThePosition) {
    // A German layout swaps Y and Z: the US viewer's Z position (0x2C) types a y there.
    test::ChildProcess layout({"/usr/bin/setxkbmap", "-display", xvfb.Display(), "de"});
    if (!layout.Started()) GTEST_SKIP() << "setxkbmap is missing";
    if (layout.Wait() != 0) GTEST_SKIP() << "setxkbmap could not load the German layout";
    Press('z', 0x2C);
    Press('y', 0x15);
    auto presses = window.WaitForPresses(2);
    EXPECT_EQ(test::XEventWindow::TypedText(presses), "yz");
}

}  // namespace
}  // namespace tessmirel
