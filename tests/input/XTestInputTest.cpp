// The XTest backend against a private Xvfb: what it injects arrives at an X client as the
// keys and clicks the viewer meant, at the pixels it meant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "app/CommandLine.h"
#include "app/PlatformFactory.h"
#include "platform/VirtualKeys.h"
#include "platform/linux/xtest/XTestInput.h"
#include "rfb/KeyInjector.h"
#include "rfb/PointerInjection.h"
#include "tests/input/XEventWindow.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class XTestInputTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed; skipping";
        ASSERT_FALSE(xvfb_.Start(kWidth, kHeight, 24).empty()) << xvfb_.Error();
        std::string why;
        ASSERT_TRUE(window_.Open(xvfb_.Display(), why)) << why;
        input_ = platform::XTestInput::Open(xvfb_.Display(), why);
        ASSERT_TRUE(input_) << why;
    }

    void Type(const std::string& text) {
        KeyInjector injector(*input_, inputLock_);
        for (char character : text) {
            injector.InjectKey(static_cast<std::uint8_t>(character), 1);
            injector.InjectKey(static_cast<std::uint8_t>(character), 0);
        }
    }

    test::XvfbServer xvfb_;
    test::XEventWindow window_;
    std::unique_ptr<platform::XTestInput> input_;
    std::mutex inputLock_;
};

TEST_F(XTestInputTest, TypedCharactersArriveWithTheirShiftState) {
    const std::string text = "Hi, you! a+b=[c]";
    Type(text);
    auto presses = window_.WaitForPresses(text.size());
    EXPECT_EQ(test::XEventWindow::TypedText(presses), text);
}

TEST_F(XTestInputTest, ClicksLandOnTheViewersPixels) {
    EXPECT_EQ(input_->ScreenWidth(), kWidth);
    EXPECT_EQ(input_->ScreenHeight(), kHeight);
    std::uint8_t lastButtonMask = 0;
    InjectPointer(*input_, 1, 100, 50, kWidth, kHeight, lastButtonMask);
    InjectPointer(*input_, 0, 100, 50, kWidth, kHeight, lastButtonMask);
    InjectPointer(*input_, 4, 639, 479, kWidth, kHeight, lastButtonMask);
    InjectPointer(*input_, 0, 639, 479, kWidth, kHeight, lastButtonMask);
    auto presses = window_.WaitForPresses(2);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].kind, test::SeenPress::Kind::Button);
    EXPECT_EQ(presses[0].button, 1u);
    EXPECT_EQ(presses[0].x, 100);
    EXPECT_EQ(presses[0].y, 50);
    EXPECT_EQ(presses[1].button, 3u);
    EXPECT_EQ(presses[1].x, 639);
    EXPECT_EQ(presses[1].y, 479);

    // A plain move, and the pointer is where the viewer put it.
    InjectPointer(*input_, 0, 321, 7, kWidth, kHeight, lastButtonMask);
    int x = -1, y = -1;
    EXPECT_TRUE(window_.WaitForPointer(321, 7, x, y)) << "the pointer is at " << x << ", " << y;
}

TEST_F(XTestInputTest, KeyStateReadsTheDisplaysKeymap) {
    auto held = [this](int key) { return (input_->GetAsyncKeyState(key) & 0x8000) != 0; };
    EXPECT_FALSE(held(platform::VK_SHIFT));
    SendKey(*input_, platform::VK_RSHIFT, true);
    EXPECT_TRUE(held(platform::VK_SHIFT));
    EXPECT_TRUE(held(platform::VK_RSHIFT));
    EXPECT_FALSE(held(platform::VK_LSHIFT));
    SendKey(*input_, platform::VK_RSHIFT, false);
    EXPECT_FALSE(held(platform::VK_SHIFT));

    SendKey(*input_, 'Q', true);
    EXPECT_TRUE(held('Q'));
    EXPECT_FALSE(held(platform::VK_CONTROL));
    SendKey(*input_, 'Q', false);
    EXPECT_FALSE(held('Q'));
    EXPECT_EQ(input_->GetAsyncKeyState(0x1FF), 0);
}

// --input xtest opens the display that DISPLAY names when the screen names none.
TEST_F(XTestInputTest, StartUpPicksXTestOnTheNamedDisplay) {
    CommandLine line;
    line.home = testing::TempDir();
    line.screen = "virtual";
    line.input = "xtest";
    const char* saved = std::getenv("DISPLAY");
    const std::string savedDisplay = saved ? saved : "";
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    std::string error;
    auto chosen = BuildPlatform(line, error);
    if (saved) setenv("DISPLAY", savedDisplay.c_str(), 1);
    else unsetenv("DISPLAY");
    ASSERT_TRUE(chosen) << error;
    auto* xtest = dynamic_cast<platform::XTestInput*>(chosen->platform.input.get());
    ASSERT_NE(xtest, nullptr);
    EXPECT_EQ(xtest->ScreenWidth(), kWidth);
    std::mutex inputLock;
    KeyInjector(*xtest, inputLock).InjectKey('q', 1);
    auto presses = window_.WaitForPresses(1);
    EXPECT_EQ(test::XEventWindow::TypedText(presses), "q");
}

TEST(XTestInputOpen, ReportsADisplayThatDoesNotOpen) {
    std::string error;
    EXPECT_EQ(platform::XTestInput::Open(":64999", error), nullptr);
    EXPECT_NE(error.find(":64999"), std::string::npos) << error;
}

}  // namespace
}  // namespace tessmirel
