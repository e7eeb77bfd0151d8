#pragma once

#include "platform/DeviceFiles.h"
#include "platform/linux/files/FileDescriptor.h"

namespace tessmirel::platform {

// An open regular file below the files root.
class PosixDeviceFile final : public DeviceFile {
public:
    explicit PosixDeviceFile(FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

    long Read(std::uint8_t* buffer, std::size_t length) override;
    bool Write(const std::uint8_t* data, std::size_t length) override;
    std::optional<std::uint64_t> Size() override;

private:
    FileDescriptor descriptor_;
};

}  // namespace tessmirel::platform
