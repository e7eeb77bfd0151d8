#include "platform/ScanCodes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessmirel::platform {

namespace {

// Set 1 without a prefix: 0x01 (Escape) to 0x58 (F12) carry the key code of the same number;
// the keys above that are the Japanese and Brazilian ones and F13 to F24.
constexpr std::uint32_t kLastIdentical = 0x58;

constexpr std::array<std::pair<std::uint8_t, std::uint16_t>, 20> kPlainAbove = {{
    {0x59, 117},                            // KEY_KPEQUAL
    {0x5D, 183}, {0x5E, 184}, {0x5F, 185},  // F13 to F15 (as Windows sends them)
    {0x64, 183}, {0x65, 184}, {0x66, 185}, {0x67, 186}, {0x68, 187}, {0x69, 188},  // F13 to F18
    {0x6A, 189}, {0x6B, 190}, {0x6C, 191}, {0x6D, 192}, {0x6E, 193},               // F19 to F23
    {0x70, 93},   // KEY_KATAKANAHIRAGANA
    {0x73, 89},   // KEY_RO
    {0x79, 92},   // KEY_HENKAN
    {0x7B, 94},   // KEY_MUHENKAN
    {0x7D, 124},  // KEY_YEN
}};

// The 0xE0-prefixed keys, by their second byte.
constexpr std::array<std::pair<std::uint8_t, std::uint16_t>, 31> kExtended = {{
    {0x10, 165},  // KEY_PREVIOUSSONG
    {0x19, 163},  // KEY_NEXTSONG
    {0x1C, 96},   // KEY_KPENTER
    {0x1D, 97},   // KEY_RIGHTCTRL
    {0x20, 113},  // KEY_MUTE
    {0x21, 140},  // KEY_CALC
    {0x22, 164},  // KEY_PLAYPAUSE
    {0x24, 166},  // KEY_STOPCD
    {0x2E, 114},  // KEY_VOLUMEDOWN
    {0x30, 115},  // KEY_VOLUMEUP
    {0x32, 172},  // KEY_HOMEPAGE
    {0x35, 98},   // KEY_KPSLASH
    {0x37, 99},   // KEY_SYSRQ (Print Screen)
    {0x38, 100},  // KEY_RIGHTALT
    {0x46, 119},  // KEY_PAUSE (Break)
    {0x47, 102},  // KEY_HOME
    {0x48, 103},  // KEY_UP
    {0x49, 104},  // KEY_PAGEUP
    {0x4B, 105},  // KEY_LEFT
    {0x4D, 106},  // KEY_RIGHT
    {0x4F, 107},  // KEY_END
    {0x50, 108},  // KEY_DOWN
    {0x51, 109},  // KEY_PAGEDOWN
    {0x52, 110},  // KEY_INSERT
    {0x53, 111},  // KEY_DELETE
    {0x5B, 125},  // KEY_LEFTMETA
    {0x5C, 126},  // KEY_RIGHTMETA
    {0x5D, 127},  // KEY_COMPOSE (Menu)
    {0x5E, 116},  // KEY_POWER
    {0x5F, 142},  // KEY_SLEEP
    {0x63, 143},  // KEY_WAKEUP
}};

template <std::size_t N>
std::uint16_t Find(const std::array<std::pair<std::uint8_t, std::uint16_t>, N>& table,
                   std::uint32_t code) {
    for (const auto& [scan, key] : table)
        if (scan == code) return key;
    return 0;
}

}  // namespace

std::uint16_t EvdevKeyOfScanCode(std::uint32_t rfbScanCode) {
    if (rfbScanCode == 0 || rfbScanCode > 0xFF) return 0;
    if (rfbScanCode & 0x80) return Find(kExtended, rfbScanCode & 0x7F);
    if (rfbScanCode <= kLastIdentical) return static_cast<std::uint16_t>(rfbScanCode);
    return Find(kPlainAbove, rfbScanCode);
}

std::vector<std::uint16_t> AllEvdevKeysOfScanCodes() {
    std::vector<std::uint16_t> keys;
    for (std::uint32_t code = 1; code <= 0xFF; ++code)
        if (std::uint16_t key = EvdevKeyOfScanCode(code)) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

}  // namespace tessmirel::platform
