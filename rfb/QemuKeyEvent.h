#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tessmirel {

// The QEMU client message (type 255) and its one subtype the server announces: the extended
// key event, a key by its keysym and its XT scan code.
namespace qemu {
inline constexpr std::uint8_t kMessageType = 255;
inline constexpr std::uint8_t kExtendedKeyEvent = 0;
// After the type and subtype bytes: down-flag (2), keysym (4), scan code (4).
inline constexpr std::size_t kKeyEventRestLength = 10;
}  // namespace qemu

struct QemuKeyEvent {
    bool down = false;
    std::uint32_t keysym = 0;
    std::uint32_t scanCode = 0;  // set 1, the 0xE0 keys as 0x80 | code
};

// From exactly kKeyEventRestLength bytes; nullopt for another length.
std::optional<QemuKeyEvent> DecodeQemuKeyEvent(std::span<const std::uint8_t> rest);

}  // namespace tessmirel
