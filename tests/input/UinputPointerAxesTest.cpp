// The uinput pointer's declared range and the values it sends: a reader that maps the declared
// range onto the screen (libinput, the X server's evdev driver) must land on the very pixel the
// viewer named, on every pixel of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/linux/uinput/UinputPointerAxes.h"
#include "platform/virtual/VirtualInput.h"
#include "rfb/PointerInjection.h"

namespace tessmirel {
namespace {

// libinput: (value - minimum) * size / (maximum - minimum + 1), truncated.
std::int64_t PixelAsLibinputReadsIt(std::int32_t value, platform::PointerAxisRange range,
                                    std::int32_t size) {
    return (std::int64_t{value} - range.minimum) * size /
           (std::int64_t{range.maximum} - range.minimum + 1);
}

// The X server's evdev driver: the range scaled onto 0..size-1, rounded to nearest.
std::int64_t PixelAsXEvdevReadsIt(std::int32_t value, platform::PointerAxisRange range,
                                  std::int32_t size) {
    const std::int64_t span = std::int64_t{range.maximum} - range.minimum;
    if (span == 0) return 0;
    return ((std::int64_t{value} - range.minimum) * (size - 1) * 2 + span) / (span * 2);
}

TEST(UinputPointerAxes, EveryPixelArrivesWhereTheViewerPutIt) {
    struct Screen {
        std::int32_t width, height;
    };
    for (Screen screen : {Screen{800, 600}, Screen{1024, 768}, Screen{240, 320}, Screen{1, 1},
                          Screen{1920, 1080}, Screen{4096, 2160}}) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        const platform::PointerAxisRange xRange = platform::PointerAxisRangeFor(screen.width);
        const platform::PointerAxisRange yRange = platform::PointerAxisRangeFor(screen.height);
        platform::VirtualInput recorder;
        std::uint8_t lastButtonMask = 0;
        const std::int32_t longest = std::max(screen.width, screen.height);
        for (std::int32_t p = 0; p < longest; ++p) {
            const std::int32_t x = std::min(p, screen.width - 1);
            const std::int32_t y = std::min(p, screen.height - 1);
            InjectPointer(recorder, 0, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                          screen.width, screen.height, lastButtonMask);
        }
        std::int32_t failures = 0;
        std::int32_t p = 0;
        for (const platform::RecordedInput& event : recorder.Events()) {
            const std::int32_t x = std::min(p, screen.width - 1);
            const std::int32_t y = std::min(p, screen.height - 1);
            ++p;
            const std::int32_t valueX = platform::PointerAxisValue(event.x, screen.width);
            const std::int32_t valueY = platform::PointerAxisValue(event.y, screen.height);
            const bool inRange = valueX >= xRange.minimum && valueX <= xRange.maximum &&
                                 valueY >= yRange.minimum && valueY <= yRange.maximum;
            const bool exact =
                PixelAsLibinputReadsIt(valueX, xRange, screen.width) == x &&
                PixelAsLibinputReadsIt(valueY, yRange, screen.height) == y &&
                PixelAsXEvdevReadsIt(valueX, xRange, screen.width) == x &&
                PixelAsXEvdevReadsIt(valueY, yRange, screen.height) == y;
            if ((!inRange || !exact) && ++failures <= 3)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") sent as (" << valueX << ", "
                              << valueY << ") in 0.." << xRange.maximum << " x 0.."
                              << yRange.maximum << " reads as ("
                              << PixelAsLibinputReadsIt(valueX, xRange, screen.width) << ", "
                              << PixelAsLibinputReadsIt(valueY, yRange, screen.height) << ")";
        }
        EXPECT_EQ(p, longest);
        EXPECT_EQ(failures, 0);
    }
}

}  // namespace
}  // namespace tessmirel
