// A libvncclient viewer drives the virtual device through a running server: what it types shows
// on the built-in desktop's text line in the updates it receives, and its clicks move the pointer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/virtual/VirtualDesktop.h"
#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualInput.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"

namespace tessmirel {
namespace {

using platform::RecordedInput;

class VirtualEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        device().SetDesktopEnabled(true);
        device().FreezeClock(12 * 3600);
        auto input = std::make_unique<platform::VirtualInput>(device());
        recorder_ = input.get();
        server_.Platform().input = std::move(input);
        ASSERT_TRUE(server_.Start());
        ASSERT_TRUE(viewer_.Connect(server_.Port(), test::VncViewer::Options{}));
        ASSERT_TRUE(viewer_.WaitForUpdates(1));
        ASSERT_EQ(viewer_.Width(), device().Width());
    }

    platform::VirtualDevice& device() { return server_.Device(); }

    // Which pixels of the text line are ink (black, 0 in any true-colour format), as the viewer
    // received them and as the device shows them now.
    std::vector<bool> ReceivedInk() const {
        const std::vector<std::uint8_t> frame = viewer_.Framebuffer();
        std::vector<bool> ink;
        for (int row = layout_.textTop; row < layout_.textTop + layout_.textHeight; ++row) {
            for (int column = 0; column < 240; ++column) {
                const std::size_t at = 4 * (static_cast<std::size_t>(row) * 240 + column);
                ink.push_back(at + 2 < frame.size() && frame[at] == 0 && frame[at + 1] == 0 &&
                              frame[at + 2] == 0);
            }
        }
        return ink;
    }

    void Type(const std::string& text) {
        for (char character : text) {
            viewer_.SendKey(static_cast<std::uint8_t>(character), true);
            viewer_.SendKey(static_cast<std::uint8_t>(character), false);
        }
    }
    std::vector<bool> ShownInk() {
        std::vector<std::uint16_t> screen = device().ComposedPixels();
        std::vector<bool> ink;
        for (int row = layout_.textTop; row < layout_.textTop + layout_.textHeight; ++row)
            for (int column = 0; column < 240; ++column)
                ink.push_back(screen[static_cast<std::size_t>(row) * 240 + column] == 0);
        return ink;
    }

    test::VirtualServer server_;
    platform::VirtualInput* recorder_ = nullptr;
    test::VncViewer viewer_;
    platform::DesktopLayout layout_ = platform::VirtualDesktop::Layout(240, 320);
};

TEST_F(VirtualEndToEnd, TypedTextShowsInTheNextUpdate) {
    const std::vector<bool> emptyLine = ReceivedInk();
    Type("Hello, World!");
    // The frame that shows the whole text is the one to wait for; earlier ones show part of it.
    EXPECT_TRUE(viewer_.WaitForFrame([this] {
        return device().TypedText() == "Hello, World!" && ReceivedInk() == ShownInk();
    })) << "typed: " << device().TypedText();
    EXPECT_EQ(device().TypedText(), "Hello, World!");
    EXPECT_NE(ReceivedInk(), emptyLine);
}

TEST_F(VirtualEndToEnd, ClicksReachTheDesktop) {
    recorder_->ClearEvents();
    viewer_.SendPointer(100, 200, 1);
    viewer_.SendPointer(100, 200, 0);
    viewer_.SendPointer(30, 40, 0);
    const std::vector<RecordedInput> expected = {
        RecordedInput::Mouse(0x8002, 100 * 273, 200 * 204),
        RecordedInput::Mouse(0x8010, 100 * 273, 200 * 204),
        RecordedInput::Mouse(0x8004, 100 * 273, 200 * 204),
        RecordedInput::Mouse(0x8014, 100 * 273, 200 * 204),
        RecordedInput::Mouse(0x8000, 30 * 273, 40 * 204),
    };
    // Each event moves the drawn pointer, so updates follow until the last one has arrived.
    ASSERT_TRUE(viewer_.WaitForFrame([this] { return recorder_->EventCount() >= 5; }));
    EXPECT_EQ(recorder_->Events(), expected);
    EXPECT_EQ(device().PointerX(), 30);
    EXPECT_EQ(device().PointerY(), 40);
    EXPECT_FALSE(device().LeftButton());
    // The press left its dot where it happened.
    EXPECT_EQ(device().Pixel(100, 200), platform::VirtualDevice::kLeftDot);
}

}  // namespace
}  // namespace tessmirel
