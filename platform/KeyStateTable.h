#pragma once

#include <array>
#include <cstdint>

#include "platform/VirtualKeys.h"

namespace tessmirel::platform {

// Which virtual keys an input backend has pressed, for GetAsyncKeyState on targets that cannot
// be asked. The generic modifiers act on their left-hand keys, as the device's keyboard driver
// maps them, and read as down while either hand's key is: a Shift pressed as VK_SHIFT is
// released by the viewer's own Shift_L. Not synchronised; the owner holds its lock.
class KeyStateTable {
public:
    void Set(std::uint8_t virtualKey, bool down) { down_[Physical(virtualKey)] = down; }

    bool IsDown(std::uint8_t virtualKey) const {
        switch (virtualKey) {
        case VK_SHIFT: return down_[VK_LSHIFT] || down_[VK_RSHIFT];
        case VK_CONTROL: return down_[VK_LCONTROL] || down_[VK_RCONTROL];
        case VK_MENU: return down_[VK_LMENU] || down_[VK_RMENU];
        default: return down_[virtualKey];
        }
    }

private:
    static std::uint8_t Physical(std::uint8_t virtualKey) {
        switch (virtualKey) {
        case VK_SHIFT: return VK_LSHIFT;
        case VK_CONTROL: return VK_LCONTROL;
        case VK_MENU: return VK_LMENU;
        default: return virtualKey;
        }
    }

    std::array<bool, 256> down_{};
};

}  // namespace tessmirel::platform
