#include "rfb/QemuKeyEvent.h"

namespace tessmirel {

std::optional<QemuKeyEvent> DecodeQemuKeyEvent(std::span<const std::uint8_t> rest) {
    if (rest.size() != qemu::kKeyEventRestLength) return std::nullopt;
    auto word = [&](std::size_t at) {
        return (std::uint32_t{rest[at]} << 24) | (std::uint32_t{rest[at + 1]} << 16) |
               (std::uint32_t{rest[at + 2]} << 8) | rest[at + 3];
    };
    QemuKeyEvent event;
    event.down = ((rest[0] << 8) | rest[1]) != 0;
    event.keysym = word(2);
    event.scanCode = word(6);
    return event;
}

}  // namespace tessmirel
