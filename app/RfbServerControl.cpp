#include "app/RfbServerControl.h"

#include "server/ConnectToViewer.h"

namespace tessmirel {

namespace {

struct ServerParameters {
    std::int32_t display = 0;
    std::int32_t encoding = 0;
    std::int32_t security = 0;
    std::string password;
    std::int32_t frequency = 0;
    std::string name;
};

ServerParameters CopyParameters(const ServerSettings& settings) {
    std::lock_guard<std::mutex> hold(settings.SettingsLock());
    return {settings.display,  settings.encoding,  settings.security,
            settings.password, settings.frequency, settings.name};
}

}  // namespace

void RfbServerControl::Start() {
    ServerParameters p = CopyParameters(parts_.settings);
    parts_.server.SetObserver(&parts_.observer);
    parts_.server.Start(p.display, p.encoding, p.security, p.password,
                        static_cast<std::uint32_t>(p.frequency), p.name, parts_.window);
}

void RfbServerControl::Stop() {
    parts_.loop.SetWaitingForOtherThreads(true);
    parts_.server.Stop();
    parts_.loop.SetWaitingForOtherThreads(false);
}

void RfbServerControl::ConnectToViewer() {
    tessmirel::ConnectToViewer(parts_.settings, parts_.server, parts_.log, parts_.messageBoxes,
                               parts_.window);
}

}  // namespace tessmirel
