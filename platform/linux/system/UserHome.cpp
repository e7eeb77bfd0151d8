#include "platform/linux/system/UserHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tessmirel::platform {

std::string UserHomeDirectory() {
    // The database, not $HOME: a server started through sudo or a service manager may carry
    // another user's HOME, and the files root must be the running user's own.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return found->pw_dir;
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

}  // namespace tessmirel::platform
