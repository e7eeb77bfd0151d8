#pragma once

#include <algorithm>
#include <cstdint>

namespace tessmirel::platform {

// The pixel an absolute mouse coordinate (0..65535 across a screen of `size` pixels) lands on.
// The injector scales a pixel by the quotient 65535 / size, so dividing by the same quotient
// brings every pixel back to itself exactly; coordinates past the screen stay on its edge.
inline std::int32_t PixelOfAbsolute(std::int32_t absolute, std::int32_t size) {
    if (size <= 0) return 0;
    const std::int32_t factor = std::max<std::int32_t>(1, 65535 / size);
    return std::clamp<std::int32_t>(absolute / factor, 0, size - 1);
}

}  // namespace tessmirel::platform
