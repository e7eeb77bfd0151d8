#pragma once

#include <optional>
#include <string>

namespace tessmirel::platform {

// Who owns a directory, beside who is asking.
struct DirectoryOwnership {
    bool callerOwns = true;
    std::string owner;   // the owner's user name (its number when it has none)
    std::string caller;  // the calling user's name (its number when it has none)
};

// The ownership of `directory` as the effective user sees it; nullopt when it cannot be read.
std::optional<DirectoryOwnership> OwnershipOf(const std::string& directory);

}  // namespace tessmirel::platform
