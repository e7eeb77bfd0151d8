#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/DeviceFiles.h"
#include "platform/linux/files/FileDescriptor.h"

namespace tessmirel::platform {

// Whether an upload's temporary file has no name while it is written (where the file system
// can make such a file) or is written under its temporary name throughout, as it is on a file
// system that cannot (which is also how that path is exercised on one that can).
enum class TemporaryNaming { NamelessWhereSupported, Named };

// A replacement written to a temporary file in the target's own directory, so that the final
// rename is one step on one file system. Where the file system can, the file has no name while
// it is written (O_TMPFILE) and is given one only just before the rename, so a server killed
// mid-upload leaves nothing behind; elsewhere it is written under its temporary name. The
// temporary name holds "[" and "]", which a viewer's path can never carry (they are removed
// from every path it sends), so no viewer can reach, replace or delete the file; it is created
// exclusively and readable by its owner alone until Commit() gives it the target's permissions.
// The file is locked (flock) while it is written, so a clean-up of leftovers passes it by.
class PosixReplacementFile final : public ReplacementFile {
public:
    // Creates the temporary file in `directory` for the target `name`, which is to end with the
    // permission bits `mode`; null when no temporary file can be created there.
    static std::unique_ptr<PosixReplacementFile> Create(
        FileDescriptor directory, std::string name, mode_t mode,
        TemporaryNaming naming = TemporaryNaming::NamelessWhereSupported);
    ~PosixReplacementFile() override;

    bool Write(const std::uint8_t* data, std::size_t length) override;
    bool Commit() override;

    // The temporary name; empty while a nameless file is written.
    const std::string& TemporaryName() const { return temporaryName_; }

private:
    PosixReplacementFile(FileDescriptor directory, std::string name, std::string temporaryName,
                         FileDescriptor file, mode_t mode);
    void Discard();

    FileDescriptor directory_;
    std::string name_;
    std::string temporaryName_;
    FileDescriptor file_;
    mode_t mode_;
    bool pending_ = true;
};

// True for the names this class gives its temporary files (".[upload " 16 hex digits "]"), and
// for nothing else: only such files are ever removed as leftovers.
bool IsTemporaryUploadName(std::string_view name);

// Removes the temporary file of every upload under way that has a name (on a file system
// without nameless files), without waiting for the uploads' threads: for an end of the process
// that cannot wait for them. From any thread; an upload whose file is removed fails its commit.
void RemovePendingTemporaryUploads();

// The permission bits a newly created file gets from the process's file-creation mask.
mode_t DefaultFileMode();

}  // namespace tessmirel::platform
