#include "platform/linux/files/LeftoverUploads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/files/PosixReplacementFile.h"

namespace tessmirel::platform {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

// Removes `name` in `directory` when it is a regular file that nobody holds locked.
bool RemoveIfLeftOver(int directory, const char* name) {
    FileDescriptor file(
        ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.IsValid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    return ::unlinkat(directory, name, 0) == 0;
}

class Walk {
  public:
    explicit Walk(const LeftoverWalkLimits& limits) : limits_(limits) {}

    void Directory(FileDescriptor opened, int depth) {
        DirectoryStream stream(::fdopendir(opened.Get()));
        if (!stream) return;
        opened.Release();
        std::vector<std::string> below;
        while (const dirent* entry = ::readdir(stream.get())) {
            if (++seen_ > limits_.entries) {
                result.complete = false;
                return;
            }
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (IsTemporaryUploadName(name)) {
                if (RemoveIfLeftOver(::dirfd(stream.get()), name.c_str())) ++result.removed;
            } else if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
                below.push_back(name);
            }
        }
        for (const std::string& name : below) {
            if (depth + 1 > limits_.depth) {
                result.complete = false;
                return;
            }
            FileDescriptor sub(
                ::openat(::dirfd(stream.get()), name.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (sub.IsValid()) Directory(std::move(sub), depth + 1);
            if (!result.complete) return;
        }
    }

    LeftoverWalkResult result;

  private:
    const LeftoverWalkLimits& limits_;
    std::size_t seen_ = 0;
};

}  // namespace

LeftoverWalkResult RemoveLeftoverUploads(FileDescriptor root, const LeftoverWalkLimits& limits) {
    Walk walk(limits);
    if (root.IsValid()) walk.Directory(std::move(root), 0);
    return walk.result;
}

}  // namespace tessmirel::platform
