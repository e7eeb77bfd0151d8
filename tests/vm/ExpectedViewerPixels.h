#pragma once

// What a viewer must see for a pixel drawn into the device's frame buffer: the one place that
// states the server's conversion from the screen's own depth to a viewer's pixel format, so that
// a change of that conversion is made here and nowhere else in the device checks.

#include <cstdint>
#include <vector>

#include "tests/encode/ReferenceTranslate.h"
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

// A 5/6/5 screen is served as RGB565 exactly as it is, any other screen in its own 8 bits per
// channel (Xrgb8888). Each viewer then gets every channel brought to its maximum: the source's
// bits repeated when the channel is wider, the nearest value when it is narrower.
inline std::vector<std::uint8_t> ExpectedViewerPixel(const DrawnPixel& drawn,
                                                     const ScreenChannels& screen,
                                                     const VncViewer::Format& viewer) {
    auto top = [](std::uint32_t value, std::uint32_t from, std::uint32_t to) {
        return from >= to ? value >> (from - to) : value << (to - from);
    };
    if (screen.red.length == 5 && screen.green.length == 6 && screen.blue.length == 5) {
        const std::uint16_t rgb565 =
            static_cast<std::uint16_t>((drawn.red << 11) | (drawn.green << 5) | drawn.blue);
        return ExpectedPixelBytes(rgb565, viewer);
    }
    const std::uint32_t values[3] = {top(drawn.red, screen.red.length, 8), top(drawn.green, screen.green.length, 8),
                                     top(drawn.blue, screen.blue.length, 8)};
    const int bits[3] = {8, 8, 8};
    const Format format{"viewer",
                        viewer.bitsPerPixel / 8,
                        static_cast<std::uint16_t>(viewer.redMax),
                        static_cast<std::uint16_t>(viewer.greenMax),
                        static_cast<std::uint16_t>(viewer.blueMax),
                        static_cast<std::uint8_t>(viewer.redShift),
                        static_cast<std::uint8_t>(viewer.greenShift),
                        static_cast<std::uint8_t>(viewer.blueShift),
                        viewer.bigEndian};
    return ReferenceFromChannels(values, bits, format);
}

}  // namespace tessmirel::test
