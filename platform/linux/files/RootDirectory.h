#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/linux/files/FileDescriptor.h"

namespace tessmirel::platform {

// How a path below the files root treats symbolic links.
enum class SymlinkPolicy {
    // Links are followed while every step of the resolution stays below the root (openat2 with
    // RESOLVE_BENEATH): a relative link to a sibling works, a link that leads out of the root or
    // an absolute link does not. Needs Linux 5.6 or later.
    FollowInsideRoot,
    // No link is followed at all: the portable fallback for older kernels.
    NeverFollow,
    // FollowInsideRoot where the kernel offers it, else NeverFollow.
    Automatic,
};

// The files root, held open as a directory descriptor, and the one way of reaching anything
// below it. Every open goes through here, so no path a viewer names can resolve outside it.
// Safe to use from several threads at once.
class RootDirectory {
public:
    RootDirectory(const std::string& path, SymlinkPolicy policy);

    bool IsOpen() const { return root_.IsValid(); }
    SymlinkPolicy Policy() const { return policy_; }

    // Opens the object that `components` name below the root (none: the root itself) with the
    // open(2) flags and mode; invalid when it does not open or would lead outside the root.
    FileDescriptor Open(const std::vector<std::string>& components, int flags,
                        mode_t mode = 0) const;

private:
    FileDescriptor OpenBeneath(const std::vector<std::string>& components, int flags,
                               mode_t mode) const;
    FileDescriptor OpenWithoutLinks(const std::vector<std::string>& components, int flags,
                                    mode_t mode) const;

    FileDescriptor root_;
    SymlinkPolicy policy_;
};

}  // namespace tessmirel::platform
