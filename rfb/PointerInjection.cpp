#include "rfb/PointerInjection.h"

#include <algorithm>
#include <limits>

namespace tessmirel {

namespace {

constexpr std::uint8_t kLeftButton = 0x01;
constexpr std::uint8_t kRightButton = 0x04;

// x times the quotient 65535 / size. Coordinates beyond the screen are passed on unclamped; the
// product is formed in 64 bits so that a one-pixel-wide screen cannot overflow it, and only a
// value past the event's range is held at its largest.
std::int32_t ToAbsolute(std::uint16_t pixel, std::int32_t size) {
    const std::int64_t factor = 65535 / size;
    const std::int64_t absolute = static_cast<std::int64_t>(pixel) * factor;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(absolute, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void InjectPointer(platform::Input& input, std::uint8_t buttonMask, std::uint16_t x,
                   std::uint16_t y, std::int32_t width, std::int32_t height,
                   std::uint8_t& lastButtonMask) {
    // A source without a size has no pixel to scale from.
    if (width <= 0 || height <= 0) return;
    const std::int32_t absoluteX = ToAbsolute(x, width);
    const std::int32_t absoluteY = ToAbsolute(y, height);

    if (buttonMask == lastButtonMask) {
        input.MouseEvent(platform::MOUSEEVENTF_ABSOLUTE, absoluteX, absoluteY);
        return;
    }
    // Every change of the mask sends both buttons' state, also for a button that did not change
    // and for a change in the middle button or the wheel alone. The release of the left button
    // is carried into the right button's call.
    std::uint32_t carried = platform::MOUSEEVENTF_ABSOLUTE;
    if (buttonMask & kLeftButton) {
        input.MouseEvent(platform::MOUSEEVENTF_ABSOLUTE | platform::MOUSEEVENTF_LEFTDOWN,
                         absoluteX, absoluteY);
    } else {
        carried |= platform::MOUSEEVENTF_LEFTUP;
        input.MouseEvent(carried, absoluteX, absoluteY);
    }
    const std::uint32_t right = (buttonMask & kRightButton) ? platform::MOUSEEVENTF_RIGHTDOWN
                                                            : platform::MOUSEEVENTF_RIGHTUP;
    input.MouseEvent(carried | right, absoluteX, absoluteY);
    // The middle button and the wheel go after the two calls above, which stay as they are for
    // every change of the mask; only a backend that has these buttons acts on them.
    const std::uint8_t changed = (buttonMask ^ lastButtonMask) & platform::RFB_OTHER_BUTTONS;
    if (changed != 0) input.OtherButtons(buttonMask & changed, lastButtonMask & changed);
    lastButtonMask = buttonMask;
}

}  // namespace tessmirel
