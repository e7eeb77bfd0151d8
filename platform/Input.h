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
};

}  // namespace tessmirel::platform
