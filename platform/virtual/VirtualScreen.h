#pragma once

#include <memory>

#include "platform/Screen.h"
#include "platform/virtual/VirtualDevice.h"

namespace tessmirel::platform {

// The virtual device's screen: a raw RGB565 frame buffer and a screen copy into 24-bit bitmaps.
class VirtualScreen final : public Screen {
public:
    explicit VirtualScreen(VirtualDevice& device) : device_(device) {}
    std::unique_ptr<ScreenContext> GetScreenContext() override;

private:
    VirtualDevice& device_;
};

}  // namespace tessmirel::platform
