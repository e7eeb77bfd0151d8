#include "app/StartUpNotices.h"

namespace tessmirel {

namespace {

constexpr int kBasePort = 5900;

}  // namespace

std::string SettingsFailureText(const ServerSettings& settings) {
    std::string reason = settings.LoadFailure() ? *settings.LoadFailure() : "unknown";
    return "The settings file " + settings.SettingsPath() + " does not load: " + reason +
           ". Nothing is served until it is set right (mend or remove the file, or set the "
           "settings in the options sheet, or a new password with --set-password).";
}

std::string OpenServerWarning(const ServerSettings& settings, const std::string& filesRoot) {
    std::int32_t security = 0;
    std::int32_t display = 0;
    {
        std::lock_guard<std::mutex> hold(settings.SettingsLock());
        security = settings.security;
        display = settings.display;
    }
    if (security != kSecurityNone) return {};
    return "warning: Security is None: anyone who can reach TCP port " +
           std::to_string(kBasePort + display) +
           " sees and drives this screen, and reads and writes every file under " + filesRoot +
           " (set a password with --set-password and choose Pwd)";
}

}  // namespace tessmirel
