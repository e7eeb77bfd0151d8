#include "platform/linux/system/HomeOwner.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tessmirel::platform {

namespace {

std::string UserName(uid_t user) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(user);
}

}  // namespace

std::optional<DirectoryOwnership> OwnershipOf(const std::string& directory) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) return std::nullopt;
    const uid_t caller = ::geteuid();
    DirectoryOwnership ownership;
    ownership.callerOwns = status.st_uid == caller;
    ownership.owner = UserName(status.st_uid);
    ownership.caller = UserName(caller);
    return ownership;
}

}  // namespace tessmirel::platform
