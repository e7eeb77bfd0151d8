#pragma once

#include <cstdint>

namespace tessmirel::platform {

inline constexpr std::uint32_t KEYEVENTF_KEYUP = 0x0002;
inline constexpr std::uint32_t MAPVK_VK_TO_VSC = 0;

inline constexpr std::uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr std::uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr std::uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr std::uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr std::uint32_t MOUSEEVENTF_ABSOLUTE = 0x8000;

// The pointer's buttons beyond the left and the right one, by their bit in RFB's button mask
// (button N is bit N - 1): the middle button, and the wheel as buttons 4 and 5 (up, down) and
// 6 and 7 (left, right), pressed and released once per notch.
inline constexpr std::uint8_t RFB_BUTTON_MIDDLE = 0x02;
inline constexpr std::uint8_t RFB_WHEEL_UP = 0x08;
inline constexpr std::uint8_t RFB_WHEEL_DOWN = 0x10;
inline constexpr std::uint8_t RFB_WHEEL_LEFT = 0x20;
inline constexpr std::uint8_t RFB_WHEEL_RIGHT = 0x40;
inline constexpr std::uint8_t RFB_OTHER_BUTTONS =
    RFB_BUTTON_MIDDLE | RFB_WHEEL_UP | RFB_WHEEL_DOWN | RFB_WHEEL_LEFT | RFB_WHEEL_RIGHT;

// The device's keyboard and mouse. Called from the viewers' reader threads, several at once.
class Input {
public:
    virtual ~Input() = default;
    // One keyboard event: a virtual key, its scan code, 0 for a press or KEYEVENTF_KEYUP.
    virtual void KeyboardEvent(std::uint8_t virtualKey, std::uint8_t scanCode,
                               std::uint32_t flags) = 0;
    // The scan code of a virtual key (map type MAPVK_VK_TO_VSC).
    virtual std::uint32_t MapVirtualKey(std::uint32_t code, std::uint32_t mapType) = 0;
    // Bit 0x8000 is set while the key is held down.
    virtual std::int16_t GetAsyncKeyState(int virtualKey) = 0;
    // One mouse event; with MOUSEEVENTF_ABSOLUTE, x and y run from 0 to 65535 across the screen.
    virtual void MouseEvent(std::uint32_t flags, std::int32_t x, std::int32_t y) = 0;
    // The other buttons (RFB_OTHER_BUTTONS) that changed with one pointer event, at the place
    // the mouse events before it moved to: `pressed` went down, `released` came up. Desktops
    // have them; the default ignores them, as a handheld has none.
    virtual void OtherButtons(std::uint8_t /*pressed*/, std::uint8_t /*released*/) {}
    // One key by its position, as a Linux input key code (platform/ScanCodes.h), whatever the
    // keyboard layout: false when the backend cannot press keys that way (the caller then uses
    // the key's symbol).
    virtual bool KeyByPosition(std::uint16_t /*evdevKey*/, bool /*down*/) { return false; }
};

}  // namespace tessmirel::platform
