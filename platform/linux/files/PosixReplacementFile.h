#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/DeviceFiles.h"
#include "platform/linux/files/FileDescriptor.h"

namespace tessmirel::platform {

// A replacement written to a temporary file in the target's own directory, so that the final
// rename is one step on one file system. The temporary name holds "[" and "]", which a viewer's
// path can never carry (they are removed from every path it sends), so no viewer can reach,
// replace or delete the file while it is written; it is created exclusively and readable by its
// owner alone until Commit() gives it the target's permissions.
class PosixReplacementFile final : public ReplacementFile {
public:
    // Creates the temporary file in `directory` for the target `name`, which is to end with the
    // permission bits `mode`; null when no temporary file can be created there.
    static std::unique_ptr<PosixReplacementFile> Create(FileDescriptor directory, std::string name,
                                                        mode_t mode);
    ~PosixReplacementFile() override;

    bool Write(const std::uint8_t* data, std::size_t length) override;
    bool Commit() override;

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

// The permission bits a newly created file gets from the process's file-creation mask.
mode_t DefaultFileMode();

}  // namespace tessmirel::platform
