#include "platform/linux/fbdev/FbdevScreen.h"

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

private:
    FbdevScreen& screen_;
};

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
