#pragma once

#include <cstddef>
#include <cstdint>

namespace tessmirel {

// The largest screen a source serves. A viewer learns the size as two 16-bit fields, and a frame
// is compared and copied whole once per update, so a driver that reports more than this (or
// nothing at all) is refused rather than sized from. 64 Mi pixels covers an 8K display.
inline constexpr std::int32_t kMaxScreenSide = 32767;
inline constexpr std::int64_t kMaxScreenPixels = std::int64_t{1} << 26;

// True when width x height is a screen a source can hand out.
constexpr bool IsServableScreenSize(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 && width <= kMaxScreenSide && height <= kMaxScreenSide &&
           std::int64_t{width} * height <= kMaxScreenPixels;
}

// Bytes in one frame of packed rows of `bytesPerPixel`-byte pixels (2 for Rgb565, 4 for
// Xrgb8888).
constexpr std::size_t FrameBytes(std::int32_t width, std::int32_t height, int bytesPerPixel = 2) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(bytesPerPixel);
}

}  // namespace tessmirel
