#pragma once

#include <memory>

#include "platform/Screen.h"
#include "platform/virtual/VirtualDevice.h"

namespace tessmirel::platform {

// The virtual device's screen: a raw RGB565 frame buffer and a screen copy into 24-bit bitmaps.
// The escape's frame pointer is the device's front buffer, which only the confirming escape
// (ConfirmRawFrameBuffer, asked by the thread that then reads it) brings up to date; the copy
// composes the screen under the device's lock and writes it into the caller's own bitmap. The
// switches of VirtualScreenSwitches make each call fail on demand.
class VirtualScreen final : public Screen {
public:
    explicit VirtualScreen(VirtualDevice& device) : device_(device) {}
    std::unique_ptr<ScreenContext> GetScreenContext() override;

private:
    VirtualDevice& device_;
};

}  // namespace tessmirel::platform
