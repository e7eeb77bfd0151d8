#pragma once

#include <memory>

#include "capture/FrameBuffer.h"
#include "platform/Screen.h"
#include "log/DebugLog.h"

namespace tessmirel {

// Copies the screen on every frame, for displays whose driver offers no raw RGB565 frame
// buffer: in the screen's own pixel form where the screen offers such a copy (the X image), else
// into a 24-bit bottom-up bitmap. The base class compares each copy with the previous one in
// that form and converts only the changed tiles into the frame: Xrgb8888 for the bitmap and for
// a screen whose copies have 24 or 32 bits a pixel, Rgb565 for a 16-bit one (decided by one
// capture in Init()).
class DevCpyFrameBuffer final : public FrameBuffer {
public:
    DevCpyFrameBuffer(platform::Screen& screen, DebugLog& log) : screen_(screen), log_(log) {}
    bool Init(platform::WindowHandle window) override;

protected:
    bool Refresh() override;

private:
    platform::Screen& screen_;
    DebugLog& log_;
    std::unique_ptr<platform::ScreenContext> screenContext_;
    platform::ClipBox clipBox_;
    platform::BitmapDescription description_;
    std::unique_ptr<platform::ScreenBitmap> bitmap_;
    std::unique_ptr<platform::NativeScreenCopy> nativeCopy_;
};

}  // namespace tessmirel
