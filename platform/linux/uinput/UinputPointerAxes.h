#pragma once

#include <cstdint>

#include "platform/AbsolutePointer.h"

namespace tessmirel::platform {

// The range one absolute axis of the uinput pointer declares, as the kernel's absinfo holds it.
struct PointerAxisRange {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};

// The pointer's axes count pixels: a side of `size` pixels declares 0..size-1 and the axis
// carries the pixel itself. Readers map the declared range onto the screen (libinput by
// value * size / (range + 1), the X server's evdev driver onto 0..size-1), and only a range of
// one value per pixel brings every pixel back to itself under both; a 0..65535 range carrying
// x * (65535 / size) lands short of the far edges (799 on 800 pixels reads as 789).
inline PointerAxisRange PointerAxisRangeFor(std::int32_t size) {
    return {0, size > 1 ? size - 1 : 0};
}

// The value the axis carries for an absolute mouse coordinate (0..65535 across the screen, as
// the injector scales it): the pixel it came from.
inline std::int32_t PointerAxisValue(std::int32_t absolute, std::int32_t size) {
    return PixelOfAbsolute(absolute, size);
}

}  // namespace tessmirel::platform
