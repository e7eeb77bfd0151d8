#pragma once

#include <memory>
#include <vector>

#include "capture/FrameBuffer.h"
#include "platform/Screen.h"
#include "server/DebugLog.h"

namespace tessmirel {

// Copies the screen into a 24-bit bottom-up bitmap on every frame and converts it to RGB565,
// for displays whose driver offers no raw RGB565 frame buffer.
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
    std::vector<std::uint8_t> conversion_;
};

}  // namespace tessmirel
