#include "platform/linux/xdg/XdgConfigHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tessmirel::platform {

namespace {

std::string HomeFromUserDatabase() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string XdgConfigHome() {
    // A relative XDG_CONFIG_HOME is invalid and must be ignored: it would name a different
    // place from every working directory.
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    if (configured != nullptr && configured[0] == '/') return WithoutTrailingSlashes(configured);
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && home[0] == '/' ? home : HomeFromUserDatabase();
    if (base.empty() || base[0] != '/') return {};
    base = WithoutTrailingSlashes(base);
    return (base == "/" ? "" : base) + "/.config";
}

}  // namespace tessmirel::platform
