#include "platform/linux/system/DefaultHome.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/system/ExecutablePath.h"
#include "platform/linux/xdg/XdgConfigHome.h"

namespace tessmirel::platform {

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Makes `directory` and the missing folders above it; the settings' own folder is the user's
// alone, as it may hold the password.
void MakeDirectory(const std::string& directory) {
    for (std::size_t slash = directory.find('/', 1); slash != std::string::npos;
         slash = directory.find('/', slash + 1))
        mkdir(directory.substr(0, slash).c_str(), 0755);
    mkdir(directory.c_str(), 0700);
}

}  // namespace

std::string DefaultHomeDirectory(const std::string& executablePath, bool make) {
    const std::string executableDirectory = DirectoryOf(executablePath);
    if (executablePath.empty() || Exists(executableDirectory + kBuildTreeMarker))
        return executableDirectory;
    const std::string config = XdgConfigHome();
    if (config.empty()) return executableDirectory;
    const std::string home = config + "/tessmirel";
    if (make) MakeDirectory(home);
    return home + "/";
}

}  // namespace tessmirel::platform
