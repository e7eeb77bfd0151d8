#pragma once

#include <cstdint>
#include <vector>

namespace tessmirel::platform {

// The Linux key code (KEY_*) of a virtual key, or 0 for a virtual key without one. The generic
// Shift, Ctrl and Alt are the left-hand keys.
std::uint16_t LinuxKeyOfVirtualKey(std::uint8_t virtualKey);

// Every key code LinuxKeyOfVirtualKey can give, once each: what the keyboard device declares.
std::vector<std::uint16_t> AllLinuxKeysOfVirtualKeys();

}  // namespace tessmirel::platform
