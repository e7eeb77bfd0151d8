#include "server/ConnectToViewer.h"

#include <cstdio>
#include <functional>
#include <optional>

#include "platform/Socket.h"
#include "server/StartFromSettings.h"

namespace tessmirel {

namespace {

constexpr std::size_t kRepeaterBlockSize = 250;
// Room for a dotted-decimal address and more; anything longer is no address at all.
constexpr std::size_t kViewerAddressLimit = 31;

struct OutgoingTarget {
    std::string viewerIP;
    std::int32_t viewerPort = 0;
    std::int32_t repeaterId = 0;
};

OutgoingTarget CopyTarget(ServerSettings& settings) {
    std::lock_guard<std::mutex> hold(settings.SettingsLock());
    return {settings.viewerIP, settings.viewerPort, settings.repeaterId};
}

void RecordOutgoingSocket(ServerSettings& settings, int serial) {
    std::lock_guard<std::mutex> hold(settings.SettingsLock());
    settings.outgoingSocket = serial;
}

bool ConnectOut(ServerSettings& settings, RfbServer& server, DebugLog& log,
                platform::MessageBoxes& messageBoxes, const std::function<bool()>& keepWaiting) {
    OutgoingTarget target = CopyTarget(settings);

    platform::Socket socket = platform::Socket::CreateTcp();
    RecordOutgoingSocket(settings, socket.Serial());
    if (!socket.IsValid()) {
        log.Write("#101 Create Socket failed!\n");
        return false;
    }

    std::optional<std::uint32_t> address;
    if (target.viewerIP.size() <= kViewerAddressLimit) address = platform::ParseIPv4(target.viewerIP);
    auto port = static_cast<std::uint16_t>(target.viewerPort & 0xFFFF);
    if (!address || !socket.Connect(*address, port, keepWaiting)) {
        log.Write("#102 Connection failed!\n");
        socket.Release();
        // A reconnect given up because the server stopped is no failure to tell anyone about.
        if (!keepWaiting || keepWaiting())
            messageBoxes.Show("Failed to open connection!", "Error", platform::MessageIcon::Error);
        return false;
    }

    if (target.repeaterId > 0) {
        char block[kRepeaterBlockSize] = {};
        std::snprintf(block, sizeof block, "ID:%d", target.repeaterId);
        socket.Send(block, sizeof block);
    }
    server.AdoptSocket(std::move(socket));
    return true;
}

}  // namespace

bool ConnectToViewer(ServerSettings& settings, RfbServer& server, DebugLog& log,
                     platform::MessageBoxes& messageBoxes, platform::WindowHandle window) {
    log.Write("#100 Start connecting out\n");
    if (!server.IsRunning()) {
        std::string refusal;
        if (!StartFromSettings(server, settings, window, &refusal) && !refusal.empty()) {
            messageBoxes.Show(RefusedStartText(refusal), "Tessmirel", platform::MessageIcon::Error);
            return false;
        }
    }
    return ConnectOut(settings, server, log, messageBoxes, {});
}

bool ReconnectToViewer(ServerSettings& settings, RfbServer& server, DebugLog& log,
                       platform::MessageBoxes& messageBoxes) {
    if (!server.IsRunning()) return false;
    log.Write("#100 Start connecting out\n");
    return ConnectOut(settings, server, log, messageBoxes, [&server] { return server.IsRunning(); });
}

}  // namespace tessmirel
