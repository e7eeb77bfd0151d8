#include "platform/linux/files/RootDirectory.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/files/ViewerPath.h"

namespace tessmirel::platform {

namespace {

int CallOpenat2(int directory, const char* path, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, directory, path, &how, sizeof how));
}

bool KernelHasOpenat2(int root) {
    int descriptor = CallOpenat2(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor >= 0) {
        ::close(descriptor);
        return true;
    }
    return errno != ENOSYS && errno != EPERM;
}

}  // namespace

RootDirectory::RootDirectory(const std::string& path, SymlinkPolicy policy)
    : root_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), policy_(policy) {
    if (policy_ == SymlinkPolicy::Automatic) {
        policy_ = root_.IsValid() && KernelHasOpenat2(root_.Get()) ? SymlinkPolicy::FollowInsideRoot
                                                                    : SymlinkPolicy::NeverFollow;
    }
}

FileDescriptor RootDirectory::Open(const std::vector<std::string>& components, int flags,
                                   mode_t mode) const {
    if (!root_.IsValid()) return FileDescriptor();
    // openat2 refuses O_PATH combined with anything but O_DIRECTORY, O_NOFOLLOW and O_CLOEXEC.
    flags |= (flags & O_PATH) != 0 ? O_CLOEXEC : O_CLOEXEC | O_NOCTTY;
    if (policy_ == SymlinkPolicy::FollowInsideRoot) return OpenBeneath(components, flags, mode);
    return OpenWithoutLinks(components, flags, mode);
}

FileDescriptor RootDirectory::OpenBeneath(const std::vector<std::string>& components, int flags,
                                          mode_t mode) const {
    std::string relative = RelativePath(components);
    // The kernel answers EAGAIN when a rename elsewhere races the resolution; a few retries are
    // enough, and giving up only makes this one request fail.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int descriptor = CallOpenat2(root_.Get(), relative.c_str(), flags, mode);
        if (descriptor >= 0) return FileDescriptor(descriptor);
        if (errno != EAGAIN && errno != EINTR) break;
    }
    return FileDescriptor();
}

FileDescriptor RootDirectory::OpenWithoutLinks(const std::vector<std::string>& components,
                                               int flags, mode_t mode) const {
    if (components.empty()) return FileDescriptor(::openat(root_.Get(), ".", flags, mode));
    FileDescriptor directory(::openat(root_.Get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; i + 1 < components.size() && directory.IsValid(); ++i) {
        directory = FileDescriptor(::openat(directory.Get(), components[i].c_str(),
                                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!directory.IsValid()) return FileDescriptor();
    return FileDescriptor(
        ::openat(directory.Get(), components.back().c_str(), flags | O_NOFOLLOW, mode));
}

}  // namespace tessmirel::platform
