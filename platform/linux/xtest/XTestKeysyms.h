#pragma once

#include <cstdint>
#include <vector>

namespace tessmirel::platform {

// The X keysym a virtual key stands for on a United States keyboard (the unshifted symbol of
// its key), or 0 for a virtual key without one. The display's own keymap turns it into a keycode.
std::uint32_t KeysymOfVirtualKey(std::uint8_t virtualKey);

// The keysyms whose keys make a virtual key read as held: both hands' keys for the generic
// Shift, Ctrl and Alt, else the key's own keysym (none for an unmapped key).
std::vector<std::uint32_t> KeysymsHoldingVirtualKey(std::uint8_t virtualKey);

}  // namespace tessmirel::platform
