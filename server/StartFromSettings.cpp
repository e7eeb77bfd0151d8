#include "server/StartFromSettings.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace tessmirel {

std::string RefusedStartText(const std::string& refusal) {
    return "The server is not started: " + refusal + ". Set the settings right in the options sheet.";
}

bool StartFromSettings(RfbServer& server, const ServerSettings& settings,
                       platform::WindowHandle window, std::string* refusal) {
    if (std::optional<std::string> why = settings.WhyNotServable()) {
        std::fprintf(stderr, "tessmirel: not serving: %s\n", why->c_str());
        if (refusal != nullptr) *refusal = *why;
        return false;
    }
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
