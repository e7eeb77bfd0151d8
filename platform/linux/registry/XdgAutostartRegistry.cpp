#include "platform/linux/registry/XdgAutostartRegistry.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/PrivateFile.h"
#include "platform/linux/registry/DesktopEntry.h"
#include "platform/linux/xdg/XdgConfigHome.h"

namespace tessmirel::platform {

namespace {

bool WriteWhole(const std::string& path, const std::string& text) {
    // Its owner's alone: whoever may write it chooses what runs at the next login.
    std::FILE* file = OpenPrivateFile(path, true);
    if (file == nullptr) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    written = std::fflush(file) == 0 && written;
    return std::fclose(file) == 0 && written;
}

}  // namespace

XdgAutostartRegistry::XdgAutostartRegistry(std::string autostartDirectory,
                                           std::vector<std::string> launchArguments)
    : autostartDirectory_(std::move(autostartDirectory)),
      launchArguments_(std::move(launchArguments)) {}

std::string XdgAutostartRegistry::DefaultAutostartDirectory() {
    std::string config = XdgConfigHome();
    return config.empty() ? std::string() : config + "/autostart";
}

std::unique_ptr<RegistryKey> XdgAutostartRegistry::OpenKey(std::string_view path) {
    if (path != "Init" || autostartDirectory_.empty()) return nullptr;
    // Most new users have no autostart directory yet; the entry written next needs one.
    if (!CreatePrivateDirectories(autostartDirectory_)) return nullptr;
    return std::make_unique<XdgAutostartKey>(autostartDirectory_, launchArguments_);
}

XdgAutostartKey::XdgAutostartKey(std::string directory, std::vector<std::string> launchArguments)
    : directory_(std::move(directory)), launchArguments_(std::move(launchArguments)) {}

bool XdgAutostartKey::SetStringValue(std::string_view name, std::string_view value) {
    if (name != "Launch71") return false;
    std::string path = directory_ + "/" + std::string(kEntryName);
    std::string fresh = path + ".new";
    // A leftover of a write that was cut short; "wx" below refuses anything in the way.
    std::remove(fresh.c_str());
    if (!WriteWhole(fresh, DesktopEntryFor(value, launchArguments_))) {
        std::remove(fresh.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::rename(fresh, path, error);
    if (error) std::remove(fresh.c_str());
    return !error;
}

}  // namespace tessmirel::platform
