// The QEMU client message of the modern protocol: keys by their position.
#include <array>

#include "platform/ScanCodes.h"
#include "rfb/ClientConnection.h"
#include "rfb/QemuKeyEvent.h"

namespace tessmirel {

void ClientConnection::ReadQemuMessage() {
    std::uint8_t subtype = 0;
    if (!stream_.ReadU8(subtype)) return;
    if (subtype != qemu::kExtendedKeyEvent) {
        // The other subtypes were never announced, and their lengths differ: the stream cannot
        // be read on.
        services.log.Write(
            FormatLogLine("# QEMU message of subtype %u, connection closed\n", subtype));
        Close();
        return;
    }
    std::array<std::uint8_t, qemu::kKeyEventRestLength> rest;
    if (stream_.ReceiveExact(rest.data(), rest.size()) != static_cast<long>(rest.size())) return;
    const std::optional<QemuKeyEvent> event = DecodeQemuKeyEvent(rest);
    if (!event || !services.platform.input) return;
    // By position where the scan code names a key and the backend presses keys that way; by
    // the symbol otherwise, as a plain key event.
    const std::uint16_t key = platform::EvdevKeyOfScanCode(event->scanCode);
    if (key != 0 && services.platform.input->KeyByPosition(key, event->down)) return;
    if (keyInjector) keyInjector->InjectKey(event->keysym, event->down ? 1 : 0);
}

}  // namespace tessmirel
