#include "server/StartFromSettings.h"

#include <mutex>
#include <string>

namespace tessmirel {

bool StartFromSettings(RfbServer& server, const ServerSettings& settings,
                       platform::WindowHandle window) {
    std::int32_t display = 0, encoding = 0, security = 0, frequency = 0;
    std::string password, name;
    {
        std::lock_guard<std::mutex> hold(settings.SettingsLock());
        display = settings.display;
        encoding = settings.encoding;
        security = settings.security;
        password = settings.password;
        frequency = settings.frequency;
        name = settings.name;
    }
    return server.Start(display, encoding, security, password, static_cast<std::uint32_t>(frequency),
                        name, window);
}

}  // namespace tessmirel
