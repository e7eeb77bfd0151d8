#pragma once

#include <cstdint>

#include "platform/Input.h"

namespace tessmirel {

// Injects one RFB pointer event as absolute mouse input, scaled from a width x height screen to
// 0..65535 (the quotient taken first). lastButtonMask is the connection's record of the last mask
// that changed the buttons; it is updated here. A screen of width or height 0 drops the event.
// After the left and right button calls, a change of the middle button or the wheel is handed to
// Input::OtherButtons.
void InjectPointer(platform::Input& input, std::uint8_t buttonMask, std::uint16_t x,
                   std::uint16_t y, std::int32_t width, std::int32_t height,
                   std::uint8_t& lastButtonMask);

}  // namespace tessmirel
