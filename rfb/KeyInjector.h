#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/Input.h"

namespace tessmirel {

inline constexpr std::uint8_t VK_SHIFT = 0x10;
inline constexpr std::uint8_t VK_CONTROL = 0x11;
inline constexpr std::uint8_t VK_MENU = 0x12;
inline constexpr std::uint8_t VK_CAPITAL = 0x14;

// Modifier bits of a character-table entry.
inline constexpr std::uint8_t kModifierShift = 0x01;
inline constexpr std::uint8_t kModifierCtrl = 0x02;
inline constexpr std::uint8_t kModifierAlt = 0x04;

struct CharacterKey {
    std::uint8_t virtualKey = 0;
    std::uint8_t modifiers = 0;
    bool operator==(const CharacterKey&) const = default;
};

// One keyboard event for a virtual key, with the scan code the platform maps it to.
void SendKey(platform::Input& input, std::uint8_t virtualKey, bool down);

// The United States layout entry for the low byte of a keysym (read as a signed 8-bit
// character); none below 32.
std::optional<CharacterKey> LookupCharacterKey(std::uint32_t keysym);

// Turns RFB key events (X keysyms) into the device's keyboard input. One per connection, used on
// its reader thread; inputLock is the process-wide lock that keeps the modifier presses and
// restores of one character together when several viewers type at once.
class KeyInjector {
public:
    KeyInjector(platform::Input& input, std::mutex& inputLock) : input_(input), inputLock_(inputLock) {}
    void InjectKey(std::uint32_t keysym, std::uint8_t down);

private:
    platform::Input& input_;
    std::mutex& inputLock_;
};

}  // namespace tessmirel
