#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "capture/DevCpyFrameBuffer.h"
#include "capture/RawFrameBuffer.h"
#include "platform/linux/fbdev/FbdevDevice.h"
#include "platform/linux/fbdev/FbdevScreen.h"
#include "platform/linux/fbdev/MemoryMapping.h"
#include "tests/capture/CaptureTestSupport.h"

namespace tessmirel::test {
namespace {

using platform::FbGeometry;

// A regular file standing in for the display memory, mapped the way the device is, with a
// driver report the test controls (to flip pages or fail the report).
class FileSource final : public platform::FbdevSource {
public:
    FileSource(const std::string& path, const FbGeometry& geometry, FbGeometry*& control,
               bool*& failReport)
        : geometry_(geometry) {
        control = &geometry_;
        failReport = &failReport_;
        descriptor_ = platform::FileDescriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        mapping_ = platform::MemoryMapping::MapReadOnly(descriptor_.Get(),
                                                        geometry.memoryLength);
    }
    bool Mapped() const { return mapping_.has_value(); }
    bool ReadGeometry(FbGeometry& geometry) override {
        if (failReport_) return false;
        geometry = geometry_;
        return true;
    }
    const std::uint8_t* Memory() const override { return mapping_ ? mapping_->Data() : nullptr; }
    std::size_t MemoryLength() const override { return mapping_ ? mapping_->Length() : 0; }

private:
    FbGeometry geometry_;
    bool failReport_ = false;
    platform::FileDescriptor descriptor_;
    std::optional<platform::MemoryMapping> mapping_;
};

constexpr std::uint32_t kWidth = 30;
constexpr std::uint32_t kHeight = 20;
constexpr std::uint32_t kLine = kWidth * 4 + 24;  // 32-bit pixels, padded rows

// Two pages of 32-bit XRGB with padded rows: page 0 red, page 1 blue.
class FbdevScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        geometry_.xres = geometry_.xresVirtual = kWidth;
        geometry_.yres = kHeight;
        geometry_.yresVirtual = 2 * kHeight;
        geometry_.bitsPerPixel = 32;
        geometry_.red = {16, 8};
        geometry_.green = {8, 8};
        geometry_.blue = {0, 8};
        geometry_.lineLength = kLine;
        geometry_.memoryLength = kLine * 2 * kHeight;
        path_ = directory_.File("fb");
        std::string memory(geometry_.memoryLength, '\x55');
        for (std::uint32_t y = 0; y < 2 * kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const std::uint32_t pixel = y < kHeight ? 0x00FF0000 : 0x000000FF;
                std::memcpy(&memory[y * kLine + x * 4], &pixel, 4);
            }
        WriteFile(path_, memory);
    }

    std::unique_ptr<platform::FbdevScreen> Open(std::string& error) {
        auto source = std::make_unique<FileSource>(path_, geometry_, report_, failReport_);
        EXPECT_TRUE(source->Mapped());
        return platform::FbdevScreen::Create(std::move(source), error);
    }

    void WritePixel(std::uint32_t x, std::uint32_t y, std::uint32_t pixel) {
        platform::FileDescriptor file(open(path_.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(pwrite(file.Get(), &pixel, 4, y * kLine + x * 4), 4);
    }

    TemporaryDirectory directory_;
    std::string path_;
    FbGeometry geometry_;
    FbGeometry* report_ = nullptr;
    bool* failReport_ = nullptr;
    CapturedLog log_;
};

TEST_F(FbdevScreenTest, RawSourceReadsTheShownPageAndFollowsFlipsAndWrites) {
    std::string error;
    auto screen = Open(error);
    ASSERT_NE(screen, nullptr) << error;
    EXPECT_EQ(screen->Format(), platform::FORMAT_565);

    RawFrameBuffer source(*screen, log_.Log());
    ASSERT_TRUE(source.Init(0));
    EXPECT_EQ(source.width, 30);
    EXPECT_EQ(source.height, 20);
    EXPECT_EQ(source.bitsPerPixel, 32);
    // A 32-bit display keeps its 8 bits a channel in an Xrgb8888 frame.
    EXPECT_EQ(source.PixelForm(), FramePixelForm::Xrgb8888);
    const std::uint8_t* frame = nullptr;
    ASSERT_TRUE(source.GetFrame(frame));
    EXPECT_EQ(FramePixel32(frame, 30, 0, 0), 0x00FF0000u);
    EXPECT_EQ(FramePixel32(frame, 30, 29, 19), 0x00FF0000u);
    EXPECT_FALSE(source.GetFrame(frame));

    report_->yoffset = kHeight;  // the driver shows its second page
    EXPECT_TRUE(source.GetFrame(frame));
    EXPECT_EQ(FramePixel32(frame, 30, 0, 0), 0x000000FFu);
    EXPECT_EQ(FramePixel32(frame, 30, 29, 19), 0x000000FFu);

    WritePixel(7, kHeight + 5, 0x00FFFFFF);  // drawn into the shown page's memory
    EXPECT_TRUE(source.GetFrame(frame));
    EXPECT_EQ(FramePixel32(frame, 30, 7, 5), 0x00FFFFFFu);
    EXPECT_EQ(log_.Text(), "#FB -> Init Raw Framebuffer!\n");
}

TEST_F(FbdevScreenTest, UnreadableOrChangedReportsKeepTheLastPicture) {
    std::string error;
    auto screen = Open(error);
    ASSERT_NE(screen, nullptr) << error;
    RawFrameBuffer source(*screen, log_.Log());
    ASSERT_TRUE(source.Init(0));
    const std::uint8_t* last = nullptr;
    ASSERT_TRUE(source.GetFrame(last));

    WritePixel(0, 0, 0x00FFFFFF);
    const std::function<void()> breakages[] = {
        [&] { *failReport_ = true; },
        [&] { *failReport_ = false; report_->xres = 31; },            // a mode change
        [&] { report_->xres = kWidth; report_->yoffset = 3 * kHeight; },  // beyond the memory
        [&] { report_->yoffset = 0; report_->bitsPerPixel = 16; },
    };
    for (const auto& breakage : breakages) {
        breakage();
        const std::uint8_t* frame = nullptr;
        EXPECT_TRUE(source.GetFrame(frame));
        EXPECT_EQ(frame, last);
        EXPECT_EQ(FramePixel32(frame, 30, 0, 0), 0x00FF0000u);
    }
    *report_ = geometry_;
    EXPECT_TRUE(source.GetFrame(last));
    EXPECT_EQ(FramePixel32(last, 30, 0, 0), 0x00FFFFFFu);
}

// A 16-bit display's frames stay RGB565, its pixels as they are.
TEST_F(FbdevScreenTest, A16BitDisplayKeepsRgb565Frames) {
    geometry_.bitsPerPixel = 16;
    geometry_.red = {11, 5};
    geometry_.green = {5, 6};
    geometry_.blue = {0, 5};
    WritePixel(0, 0, 0xF80007E0);  // the first two 16-bit pixels: 0x07E0, then 0xF800
    std::string error;
    auto screen = Open(error);
    ASSERT_NE(screen, nullptr) << error;
    RawFrameBuffer source(*screen, log_.Log());
    ASSERT_TRUE(source.Init(0));
    EXPECT_EQ(source.PixelForm(), FramePixelForm::Rgb565);
    const std::uint8_t* frame = nullptr;
    ASSERT_TRUE(source.GetFrame(frame));
    EXPECT_EQ(FramePixel(frame, 30, 0, 0), 0x07E0);
    EXPECT_EQ(FramePixel(frame, 30, 1, 0), 0xF800);
}

TEST_F(FbdevScreenTest, HasNoScreenCopy) {
    std::string error;
    auto screen = Open(error);
    ASSERT_NE(screen, nullptr) << error;
    DevCpyFrameBuffer source(*screen, log_.Log());
    EXPECT_FALSE(source.Init(0));
    EXPECT_EQ(log_.Text(), "#FB Could not get clip box");
}

TEST_F(FbdevScreenTest, FormatsTheRawSourceCannotServeAreRefusedWithTheFormatLine) {
    geometry_.bitsPerPixel = 16;
    geometry_.red = {10, 5};
    geometry_.green = {5, 5};
    geometry_.blue = {0, 5};
    std::string error;
    auto screen = Open(error);
    ASSERT_NE(screen, nullptr) << error;
    EXPECT_EQ(screen->Format(), platform::FORMAT_555);
    RawFrameBuffer source(*screen, log_.Log());
    EXPECT_FALSE(source.Init(0));
    EXPECT_EQ(log_.Text(),
              "#FB -> Init Raw Framebuffer!\n#FB Framebuffer format not supported!\n");
}

TEST_F(FbdevScreenTest, ReportThatDoesNotFitTheMemoryDoesNotOpen) {
    geometry_.yoffset = 2 * kHeight;
    std::string error;
    EXPECT_EQ(Open(error), nullptr);
    EXPECT_NE(error.find("does not lie in the display memory"), std::string::npos) << error;
}

TEST(FbdevDevice, OpenSaysWhyItCannot) {
    std::string error;
    EXPECT_EQ(platform::FbdevScreen::Open("/nonexistent/fb9", error), nullptr);
    EXPECT_NE(error.find("/nonexistent/fb9"), std::string::npos) << error;

    TemporaryDirectory directory;
    WriteFile(directory.File("plain"), "not a framebuffer");
    error.clear();
    EXPECT_EQ(platform::FbdevDevice::Open(directory.File("plain"), error), nullptr);
    EXPECT_NE(error.find("not a framebuffer device"), std::string::npos) << error;
}

}  // namespace
}  // namespace tessmirel::test
