#include "platform/linux/registry/XdgAutostartRegistry.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The entry's text; empty when there is none or it does not read. Entries are small: more than
// 64 KiB is not this program's entry and is read no further.
std::string ReadEntry(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string text(64 * 1024, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

// The home the entry belongs to, as text to show, and whether it is `home`. An entry of this
// version names it in its own key; an older one only on its Exec line (quoted and escaped
// there, so both sides are compared in that form). Empty when the entry names no home.
std::string HomeOfEntry(const std::string& entry, const std::string& home, bool& same) {
    if (std::optional<std::string> named = HomeKeyOf(entry)) {
        same = *named == home;
        return *named;
    }
    const std::string flag = QuoteExecArgument("--home") + " \"";
    const std::size_t found = entry.find(flag);
    same = false;
    if (found == std::string::npos) return {};
    std::string quoted;
    for (std::size_t i = found + flag.size(); i < entry.size() && entry[i] != '\n'; ++i) {
        if (entry[i] == '"' && (quoted.empty() || quoted.back() != '\\')) break;
        quoted += entry[i];
    }
    const std::string ours = QuoteExecArgument(home);
    same = quoted == ours.substr(1, ours.size() - 2);
    return quoted;
}

// Said once per process: a start may write the entry more than once (at start and at Quit).
std::atomic<bool> leftEntryReported{false};

}  // namespace

XdgAutostartRegistry::XdgAutostartRegistry(std::string autostartDirectory,
                                           std::vector<std::string> launchArguments,
                                           std::string defaultHome)
    : autostartDirectory_(std::move(autostartDirectory)),
      launchArguments_(std::move(launchArguments)),
      defaultHome_(std::move(defaultHome)) {}

std::string XdgAutostartRegistry::DefaultAutostartDirectory() {
    std::string config = XdgConfigHome();
    return config.empty() ? std::string() : config + "/autostart";
}

std::unique_ptr<RegistryKey> XdgAutostartRegistry::OpenKey(std::string_view path) {
    if (path != "Init" || autostartDirectory_.empty()) return nullptr;
    // Most new users have no autostart directory yet; the entry written next needs one.
    if (!CreatePrivateDirectories(autostartDirectory_)) return nullptr;
    return std::make_unique<XdgAutostartKey>(autostartDirectory_, launchArguments_, defaultHome_);
}

XdgAutostartKey::XdgAutostartKey(std::string directory, std::vector<std::string> launchArguments,
                                 std::string defaultHome)
    : directory_(std::move(directory)),
      launchArguments_(std::move(launchArguments)),
      defaultHome_(std::move(defaultHome)) {}

bool XdgAutostartKey::MayRewrite(const std::string& existing, std::string_view value) const {
    if (existing.empty()) return true;
    // Without a home of its own (a key made without launch arguments) the old rule holds.
    if (launchArguments_.size() < 2 || launchArguments_[0] != "--home") return true;
    const std::string& home = launchArguments_[1];
    if (!defaultHome_.empty() && home == defaultHome_) return true;
    bool same = false;
    HomeOfEntry(existing, home, same);
    if (same) return true;
    // An entry that starts nothing loses nothing when a home that asks to start at login
    // takes it over; one that names no home belongs to the default home otherwise.
    const bool startsNothing = existing.find("\nExec=") == std::string::npos;
    return startsNothing && !value.empty();
}

bool XdgAutostartKey::SetStringValue(std::string_view name, std::string_view value) {
    if (name != "Launch71") return false;
    std::string path = directory_ + "/" + std::string(kEntryName);
    const std::string existing = ReadEntry(path);
    if (!MayRewrite(existing, value)) {
        if (!leftEntryReported.exchange(true)) {
            bool same = false;
            const std::string entryHome = HomeOfEntry(existing, launchArguments_[1], same);
            std::fprintf(stderr,
                         "tessmirel: autostart: %s belongs to %s; a start with the home %s leaves "
                         "it as it is\n",
                         path.c_str(),
                         entryHome.empty() ? "the default home" : ("the home " + entryHome).c_str(),
                         launchArguments_[1].c_str());
        }
        return true;
    }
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
