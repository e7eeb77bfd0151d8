#pragma once

// What a viewer must see for a pixel drawn into the device's frame buffer: the one place that
// states the server's conversion from the screen's own depth to a viewer's pixel format, so that
// a change of that conversion is made here and nowhere else in the device checks.

#include <cstdint>
#include <vector>

#include "tests/support/VncViewer.h"

namespace tessmirel::test {

// One colour channel of the frame buffer: `length` bits at `offset` of the pixel value.
struct Channel {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t Max() const { return length >= 32 ? 0xFFFFFFFFu : (1u << length) - 1u; }
};

// A pixel as drawn: each channel's value in its own width.
struct DrawnPixel {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
};

struct ScreenChannels {
    Channel red, green, blue;
};

// The screen is served as RGB565: a 5/6/5 screen exactly as it is, and a screen of 8-bit
// channels with each channel's low bits dropped (not rounded). Each viewer then gets every
// channel's top bits, cut to its width (ExpectedPixelBytes).
inline std::vector<std::uint8_t> ExpectedViewerPixel(const DrawnPixel& drawn,
                                                     const ScreenChannels& screen,
                                                     const VncViewer::Format& viewer) {
    auto top = [](std::uint32_t value, std::uint32_t from, std::uint32_t to) {
        return from >= to ? value >> (from - to) : value << (to - from);
    };
    const std::uint16_t rgb565 = static_cast<std::uint16_t>(
        (top(drawn.red, screen.red.length, 5) << 11) |
        (top(drawn.green, screen.green.length, 6) << 5) | top(drawn.blue, screen.blue.length, 5));
    return ExpectedPixelBytes(rgb565, viewer);
}

}  // namespace tessmirel::test
