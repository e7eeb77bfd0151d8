#pragma once

#include <cstdint>
#include <vector>

namespace tessmirel::platform {

// The Linux input key code (KEY_*, as evdev numbers it) of a key named by its XT scan code in
// the form RFB viewers send it: set-1 make codes 0x01 to 0x7F, and the 0xE0-prefixed keys as
// 0x80 | code. 0 for a code with no key. An X server's keycode is this number plus 8.
std::uint16_t EvdevKeyOfScanCode(std::uint32_t rfbScanCode);

// Every key code EvdevKeyOfScanCode() can give, each once.
std::vector<std::uint16_t> AllEvdevKeysOfScanCodes();

}  // namespace tessmirel::platform
