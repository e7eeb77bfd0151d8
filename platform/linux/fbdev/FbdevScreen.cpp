#include "platform/linux/fbdev/FbdevScreen.h"

#include <bit>
#include <new>
#include <stdexcept>

#include "platform/linux/fbdev/FbdevDevice.h"

namespace tessmirel::platform {

namespace {

class FbdevScreenContext final : public ScreenContext {
public:
    explicit FbdevScreenContext(FbdevScreen& screen) : screen_(screen) {}

    int QueryRawFrameBuffer(RawFrameBufferInfo& info) override {
        return screen_.AnswerRawQuery(info, false);
    }
    int ConfirmRawFrameBuffer(RawFrameBufferInfo& info) override {
        return screen_.AnswerRawQuery(info, true);
    }
    int GetClipBox(ClipBox&) override { return 0; }
    std::unique_ptr<ScreenBitmap> CreateBitmap(const BitmapDescription&) override {
        return nullptr;
    }
    void CopyScreen(ScreenBitmap&, std::int32_t, std::int32_t) override {}
    std::unique_ptr<NativeScreenCopy> CreateNativeCopy() override;

private:
    FbdevScreen& screen_;
};

class FbdevNativeCopy final : public NativeScreenCopy {
public:
    explicit FbdevNativeCopy(FbdevScreen& screen) : screen_(screen) {}
    bool Capture(ScreenImage& image) override { return screen_.DescribeShownPage(image); }

private:
    FbdevScreen& screen_;
};

std::unique_ptr<NativeScreenCopy> FbdevScreenContext::CreateNativeCopy() {
    return std::make_unique<FbdevNativeCopy>(screen_);
}

std::uint32_t ChannelMask(const FbChannel& channel) {
    if (channel.length == 0 || channel.length >= 32) return 0;
    return ((1u << channel.length) - 1u) << channel.offset;
}

bool SameMode(const FbGeometry& a, const FbGeometry& b) {
    return a.xres == b.xres && a.yres == b.yres && a.bitsPerPixel == b.bitsPerPixel &&
           ReportedFormat(a) == ReportedFormat(b);
}

}  // namespace

std::unique_ptr<FbdevScreen> FbdevScreen::Open(const std::string& path, std::string& error) {
    std::unique_ptr<FbdevDevice> device = FbdevDevice::Open(path, error);
    if (!device) return nullptr;
    std::unique_ptr<FbdevScreen> screen = Create(std::move(device), error);
    if (!screen) error = path + ": " + error;
    return screen;
}

std::unique_ptr<FbdevScreen> FbdevScreen::Create(std::unique_ptr<FbdevSource> source,
                                                 std::string& error) {
    FbGeometry geometry;
    if (!source || !source->ReadGeometry(geometry)) {
        error = "cannot read the screen information";
        return nullptr;
    }
    FbGeometry mapped = geometry;
    if (mapped.memoryLength > source->MemoryLength())
        mapped.memoryLength = static_cast<std::uint32_t>(source->MemoryLength());
    if (!ShownPage(mapped)) {
        error = "the reported page (" + std::to_string(geometry.xres) + "x" +
                std::to_string(geometry.yres) + ", " + std::to_string(geometry.bitsPerPixel) +
                " bits per pixel) does not lie in the display memory";
        return nullptr;
    }
    std::unique_ptr<FbdevScreen> screen(new FbdevScreen(std::move(source), geometry));
    screen->format_ = ReportedFormat(geometry);
    try {
        screen->shadow_.assign(static_cast<std::size_t>(geometry.xres) * geometry.yres * 2, 0);
    } catch (const std::bad_alloc&) {
        error = "no memory for a shadow of the screen";
        return nullptr;
    } catch (const std::length_error&) {
        error = "no memory for a shadow of the screen";
        return nullptr;
    }
    return screen;
}

std::unique_ptr<ScreenContext> FbdevScreen::GetScreenContext() {
    return std::make_unique<FbdevScreenContext>(*this);
}

void FbdevScreen::Describe(RawFrameBufferInfo& info) {
    info.wFormat = format_;
    info.wBPP = static_cast<std::uint16_t>(geometry_.bitsPerPixel);
    info.pFramePointer = shadow_.data();
    info.cxStride = 2;
    info.cyStride = static_cast<std::int32_t>(geometry_.xres * 2);
    info.cxPixels = static_cast<std::int32_t>(geometry_.xres);
    info.cyPixels = static_cast<std::int32_t>(geometry_.yres);
}

bool FbdevScreen::DescribeShownPage(ScreenImage& image) {
    std::lock_guard<std::mutex> hold(screenLock_);
    FbGeometry now;
    if (format_ != FORMAT_565 || !source_->ReadGeometry(now) || !SameMode(now, geometry_)) return false;
    // The driver's own memoryLength may exceed what was mapped; the smaller one bounds the page.
    if (now.memoryLength > source_->MemoryLength())
        now.memoryLength = static_cast<std::uint32_t>(source_->MemoryLength());
    const std::optional<FbPage> page = ShownPage(now);
    if (!page || source_->Memory() == nullptr) return false;
    image.pixels = source_->Memory() + page->firstByte;
    image.rowStride = static_cast<std::ptrdiff_t>(page->rowStride);
    image.width = static_cast<std::int32_t>(page->width);
    image.height = static_cast<std::int32_t>(page->height);
    image.bitsPerPixel = static_cast<int>(now.bitsPerPixel);
    // Pixels lie in the machine's own byte order; 24-bit ones lowest byte first.
    image.msbFirst = std::endian::native == std::endian::big && now.bitsPerPixel != 24;
    image.redMask = ChannelMask(now.red);
    image.greenMask = ChannelMask(now.green);
    image.blueMask = ChannelMask(now.blue);
    return true;
}

int FbdevScreen::AnswerRawQuery(RawFrameBufferInfo& info, bool refresh) {
    std::lock_guard<std::mutex> hold(screenLock_);
    if (refresh) {
        FbGeometry now;
        if (!source_->ReadGeometry(now) || !SameMode(now, geometry_)) return 0;
        if (!CopyShownPage(source_->Memory(), source_->MemoryLength(), now, geometry_.xres,
                           geometry_.yres, shadow_.data()))
            return 0;
    }
    Describe(info);
    return 1;
}

}  // namespace tessmirel::platform
