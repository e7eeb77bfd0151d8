#pragma once

#include <cstdint>
#include <vector>

namespace tessmirel::platform {

// A pointer image as the screen gives it: width x height pixels of 0xAARRGGBB, rows from the
// top, alpha premultiplied or not (only whether alpha reaches half counts for the mask), and
// the hot spot, the pixel that is the pointer's position. 0 x 0 hides the pointer.
struct PointerImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint32_t> argb;

    bool operator==(const PointerImage&) const = default;
};

}  // namespace tessmirel::platform
