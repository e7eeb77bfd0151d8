#include <gtest/gtest.h>

#include <cstring>

#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualScreen.h"
#include "tests/capture/CaptureTestSupport.h"

namespace tessmirel::test {
namespace {

// Both sources share GetFrame(); each test runs against both over the same virtual device.
class FrameBufferTest : public ::testing::TestWithParam<SourceKind> {
protected:
    void SetUp() override {
        device_.FillRect(0, 0, 237, 101, 0x1234);
        device_.SetPixel(5, 7, 0xF800);
        source_ = MakeSource(GetParam(), screen_, log_.Log());
        ASSERT_TRUE(source_->Init(42));
    }

    // The frame equals the device's screen, pixel for pixel.
    void ExpectFrameIsScreen(const std::uint8_t* frame) {
        std::vector<std::uint16_t> screen = device_.ComposedPixels();
        for (int y = 0; y < device_.Height(); ++y)
            for (int x = 0; x < device_.Width(); ++x)
                ASSERT_EQ(FramePixelAs565(*source_, frame, x, y), screen[y * device_.Width() + x])
                    << "at " << x << "," << y;
    }

    platform::VirtualDevice device_{237, 101};  // rows of the copy need filler
    platform::VirtualScreen screen_{device_};
    CapturedLog log_;
    std::unique_ptr<FrameBuffer> source_;
};

TEST_P(FrameBufferTest, InitTakesTheScreenSize) {
    EXPECT_EQ(source_->width, 237);
    EXPECT_EQ(source_->height, 101);
    // The raw source hands out the display memory's RGB565; the copy goes through a 24-bit
    // bitmap and keeps its 8 bits a channel.
    const FramePixelForm form = GetParam() == SourceKind::Raw ? FramePixelForm::Rgb565 : FramePixelForm::Xrgb8888;
    EXPECT_EQ(source_->PixelForm(), form);
    EXPECT_EQ(source_->PixelBytes(), FrameBytesPerPixel(form));
    EXPECT_EQ(source_->pixelStride, FrameBytesPerPixel(form));
    EXPECT_EQ(source_->bitsPerPixel, 8 * FrameBytesPerPixel(form));
}

TEST_P(FrameBufferTest, FirstFrameIsNewAndUnchangedFrameIsNotWithTheSamePointer) {
    const std::uint8_t* first = nullptr;
    EXPECT_TRUE(source_->GetFrame(first));
    ASSERT_NE(first, nullptr);
    ExpectFrameIsScreen(first);

    const std::uint8_t* second = nullptr;
    EXPECT_FALSE(source_->GetFrame(second));
    EXPECT_EQ(second, first);
    ExpectFrameIsScreen(second);
}

TEST_P(FrameBufferTest, OnePixelChangeAnywhereIsNewAndTheSnapshotFollows) {
    const struct { int x, y; std::uint16_t colour; } changes[] = {
        {0, 0, 0x0001}, {236, 100, 0x8000}, {118, 50, 0xFFFF}, {236, 0, 0x07E0}, {0, 100, 0x001F}};
    const std::uint8_t* frame = nullptr;
    ASSERT_TRUE(source_->GetFrame(frame));
    for (const auto& change : changes) {
        device_.SetPixel(change.x, change.y, change.colour);
        EXPECT_TRUE(source_->GetFrame(frame)) << change.x << "," << change.y;
        EXPECT_EQ(FramePixelAs565(*source_, frame, change.x, change.y), change.colour);
        ExpectFrameIsScreen(frame);
        EXPECT_FALSE(source_->GetFrame(frame)) << change.x << "," << change.y;
    }
}

TEST_P(FrameBufferTest, TwoSourcesKeepTheirOwnSnapshots) {
    auto other = MakeSource(GetParam(), screen_, log_.Log());
    ASSERT_TRUE(other->Init(0));
    const std::uint8_t* mine = nullptr;
    const std::uint8_t* theirs = nullptr;
    EXPECT_TRUE(source_->GetFrame(mine));
    device_.SetPixel(3, 3, 0x0F0F);
    EXPECT_TRUE(source_->GetFrame(mine));
    EXPECT_TRUE(other->GetFrame(theirs));  // its first frame, whatever the other one saw
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(std::memcmp(mine, theirs, 237 * 101 * 2), 0);
    EXPECT_FALSE(other->GetFrame(theirs));
}

INSTANTIATE_TEST_SUITE_P(Sources, FrameBufferTest,
                         ::testing::Values(SourceKind::Raw, SourceKind::DevCpy),
                         [](const auto& test) { return std::string(SourceName(test.param)); });

}  // namespace
}  // namespace tessmirel::test
