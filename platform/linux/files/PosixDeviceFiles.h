#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/DeviceFiles.h"
#include "platform/linux/files/LeftoverUploads.h"
#include "platform/linux/files/PosixReplacementFile.h"
#include "platform/linux/files/RootDirectory.h"

namespace tessmirel::platform {

// The device's files on Linux: the viewer's "\" is the files root, "\A\B" is ROOT/A/B.
//
// What a viewer can reach: only what lies below the root. A ".." component refuses the path;
// symbolic links are followed only while they stay below the root (SymlinkPolicy). Only regular
// files open for reading or writing: a FIFO, socket or device node is refused like a missing
// file, since opening one can block the connection's reader thread for good or act on hardware.
// Names are the file system's bytes. Safe to call from several reader threads at once.
class PosixDeviceFiles final : public DeviceFiles {
public:
    explicit PosixDeviceFiles(const std::string& root,
                              SymlinkPolicy policy = SymlinkPolicy::Automatic,
                              TemporaryNaming naming = TemporaryNaming::NamelessWhereSupported);

    // False when the root is not a directory that opens; every operation then fails.
    bool IsOpen() const { return root_.IsOpen(); }
    SymlinkPolicy Policy() const { return root_.Policy(); }

    std::vector<FileEntry> FindFiles(std::string_view directory) override;
    std::unique_ptr<DeviceFile> OpenForReading(std::string_view path) override;
    // The replacement is written beside the target and renamed over it. A symbolic link in the
    // target's place is replaced itself (when it leads to a regular file below the root): the
    // file it led to keeps its content.
    std::unique_ptr<ReplacementFile> CreateReplacement(std::string_view path) override;
    bool CreateDirectory(std::string_view path) override;
    bool DeleteFile(std::string_view path) override;
    bool MoveFileReplacing(std::string_view from, std::string_view to) override;

    // Removes what uploads of a server that was killed left below the root (see
    // RemoveLeftoverUploads); called once at start-up, before any viewer is served.
    LeftoverWalkResult RemoveLeftoverUploads(const LeftoverWalkLimits& limits = {});

private:
    // The directory that holds the last component of `path` (opened as a path descriptor, never
    // through a link that leaves the root) and that component's name; invalid for the root.
    struct ParentAndName {
        FileDescriptor parent;
        std::string name;
    };
    ParentAndName OpenParent(std::string_view path) const;
    // The permission bits a replacement of `name` in `parent` gets (the replaced file's, or the
    // default for a new one); nullopt when the name holds something that is not to be replaced.
    std::optional<mode_t> ReplaceableMode(const FileDescriptor& parent, const std::string& name,
                                          const std::vector<std::string>& components) const;
    FileEntry DescribeEntry(int directory, const std::vector<std::string>& directoryPath,
                            const std::string& name) const;

    RootDirectory root_;
    TemporaryNaming naming_;
};

}  // namespace tessmirel::platform
