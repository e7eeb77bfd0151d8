#include "platform/linux/files/PosixDeviceFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/files/EntryAttributes.h"
#include "platform/linux/files/NamePattern.h"
#include "platform/linux/files/PosixDeviceFile.h"
#include "platform/linux/files/PosixReplacementFile.h"
#include "platform/linux/files/ViewerPath.h"

namespace tessmirel::platform {

namespace {

constexpr unsigned kEntryFields = STATX_BASIC_STATS | STATX_BTIME;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

bool IsRegularFile(const FileDescriptor& descriptor) {
    struct stat status {};
    return descriptor.IsValid() && ::fstat(descriptor.Get(), &status) == 0 &&
           S_ISREG(status.st_mode);
}

// The regular file that `components` name, opened with `flags`. A path that names something
// else is refused before it is opened for real: opening a device node or a FIFO can act on
// hardware or block, and neither is a file a viewer can transfer.
std::unique_ptr<DeviceFile> OpenRegular(const RootDirectory& root,
                                        const std::vector<std::string>& components, int flags) {
    FileDescriptor probe = root.Open(components, O_PATH);
    if (!IsRegularFile(probe)) return nullptr;
    FileDescriptor file = root.Open(components, flags | O_NONBLOCK);
    if (!IsRegularFile(file)) return nullptr;
    int status = ::fcntl(file.Get(), F_GETFL);
    if (status == -1 || ::fcntl(file.Get(), F_SETFL, status & ~O_NONBLOCK) == -1) return nullptr;
    return std::make_unique<PosixDeviceFile>(std::move(file));
}

}  // namespace

PosixDeviceFiles::PosixDeviceFiles(const std::string& root, SymlinkPolicy policy, TemporaryNaming naming)
    : root_(root, policy), naming_(naming) {}

std::vector<FileEntry> PosixDeviceFiles::FindFiles(std::string_view directory) {
    std::vector<FileEntry> entries;
    std::optional<ListingRequest> request = SplitListingRequest(directory);
    if (!request) return entries;
    FileDescriptor opened = root_.Open(request->directory, O_RDONLY | O_DIRECTORY);
    if (!opened.IsValid()) return entries;
    DirectoryStream stream(::fdopendir(opened.Get()));
    if (!stream) return entries;
    opened.Release();
    while (const dirent* entry = ::readdir(stream.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!MatchesNamePattern(request->namePattern, name)) continue;
        entries.push_back(DescribeEntry(::dirfd(stream.get()), request->directory, name));
    }
    return entries;
}

FileEntry PosixDeviceFiles::DescribeEntry(int directory,
                                          const std::vector<std::string>& directoryPath,
                                          const std::string& name) const {
    struct statx status {};
    if (::statx(directory, name.c_str(), AT_SYMLINK_NOFOLLOW, kEntryFields, &status) != 0) {
        // Gone between the listing and the look: shown with its name alone, as it was listed.
        FileEntry entry;
        entry.name = name;
        entry.attributes = FILE_ATTRIBUTE_ARCHIVE;
        return entry;
    }
    if (S_ISLNK(status.stx_mode)) {
        // A link shows what it leads to when that lies below the root; otherwise the link
        // itself, so nothing about a file outside the root is told.
        std::vector<std::string> components = directoryPath;
        components.push_back(name);
        FileDescriptor target = root_.Open(components, O_PATH);
        struct statx targetStatus {};
        if (target.IsValid() &&
            ::statx(target.Get(), "", AT_EMPTY_PATH, kEntryFields, &targetStatus) == 0) {
            status = targetStatus;
        }
    }
    return EntryFromStatus(name, status);
}

std::unique_ptr<DeviceFile> PosixDeviceFiles::OpenForReading(std::string_view path) {
    std::optional<std::vector<std::string>> components = SplitViewerPath(path);
    if (!components || components->empty()) return nullptr;
    return OpenRegular(root_, *components, O_RDONLY);
}

std::unique_ptr<ReplacementFile> PosixDeviceFiles::CreateReplacement(std::string_view path) {
    std::optional<std::vector<std::string>> components = SplitViewerPath(path);
    if (!components || components->empty()) return nullptr;
    ParentAndName target = OpenParent(path);
    if (!target.parent.IsValid()) return nullptr;
    std::optional<mode_t> mode = ReplaceableMode(target.parent, target.name, *components);
    if (!mode) return nullptr;
    return PosixReplacementFile::Create(std::move(target.parent), std::move(target.name), *mode, naming_);
}

std::optional<mode_t> PosixDeviceFiles::ReplaceableMode(
    const FileDescriptor& parent, const std::string& name,
    const std::vector<std::string>& components) const {
    struct stat status {};
    if (::fstatat(parent.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return std::nullopt;
        return DefaultFileMode();
    }
    if (S_ISLNK(status.st_mode)) {
        // Only a link that may be followed and leads to a regular file below the root.
        FileDescriptor probe = root_.Open(components, O_PATH);
        if (!probe.IsValid() || ::fstat(probe.Get(), &status) != 0) return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    // The rename would replace a file that the server's user could not open for writing (a
    // read-only file, another user's) just because the directory lets it: such a file stays.
    FileDescriptor writable = root_.Open(components, O_WRONLY | O_NONBLOCK);
    if (!writable.IsValid()) return std::nullopt;
    return status.st_mode & 0777;
}

PosixDeviceFiles::ParentAndName PosixDeviceFiles::OpenParent(std::string_view path) const {
    std::optional<std::vector<std::string>> components = SplitViewerPath(path);
    if (!components || components->empty()) return {};
    std::string name = components->back();
    components->pop_back();
    return {root_.Open(*components, O_PATH | O_DIRECTORY), std::move(name)};
}

LeftoverWalkResult PosixDeviceFiles::RemoveLeftoverUploads(const LeftoverWalkLimits& limits) {
    return platform::RemoveLeftoverUploads(root_.Open({}, O_RDONLY | O_DIRECTORY), limits);
}

bool PosixDeviceFiles::CreateDirectory(std::string_view path) {
    ParentAndName target = OpenParent(path);
    return target.parent.IsValid() && ::mkdirat(target.parent.Get(), target.name.c_str(), 0777) == 0;
}

bool PosixDeviceFiles::DeleteFile(std::string_view path) {
    ParentAndName target = OpenParent(path);
    return target.parent.IsValid() && ::unlinkat(target.parent.Get(), target.name.c_str(), 0) == 0;
}

bool PosixDeviceFiles::MoveFileReplacing(std::string_view from, std::string_view to) {
    ParentAndName source = OpenParent(from);
    ParentAndName destination = OpenParent(to);
    return source.parent.IsValid() && destination.parent.IsValid() &&
           ::renameat(source.parent.Get(), source.name.c_str(), destination.parent.Get(),
                      destination.name.c_str()) == 0;
}

}  // namespace tessmirel::platform
