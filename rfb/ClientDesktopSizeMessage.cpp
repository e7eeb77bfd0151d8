// SetDesktopSize of the modern protocol: read whole (at most 255 screens of 16 bytes), judged,
// answered in the next update.
#include <array>
#include <chrono>

#include "rfb/ClientConnection.h"
#include "rfb/DesktopSizeAnswers.h"

namespace tessmirel {

void ClientConnection::ReadSetDesktopSizeMessage() {
    std::array<std::uint8_t, desktop_size::kHeadLength> head;
    if (stream_.ReceiveExact(head.data(), head.size()) != static_cast<long>(head.size())) return;
    std::optional<SetDesktopSizeRequest> request = DecodeSetDesktopSizeHead(head);
    if (!request) return;
    for (DesktopScreen& screen : request->screens) {
        std::array<std::uint8_t, desktop_size::kScreenLength> bytes;
        if (stream_.ReceiveExact(bytes.data(), bytes.size()) != static_cast<long>(bytes.size()))
            return;
        screen = DecodeDesktopScreen(bytes);
    }
    desktopSize_.Request(*request, std::chrono::steady_clock::now());
    services.log.Write(FormatLogLine("# SetDesktopSize %ux%u, %zu screens: status %u\n",
                                     request->width, request->height, request->screens.size(),
                                     desktopSize_.LastStatus()));
}

}  // namespace tessmirel
