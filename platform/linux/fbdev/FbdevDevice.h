#pragma once

#include <memory>
#include <string>

#include "platform/linux/fbdev/FbdevSource.h"
#include "platform/linux/fbdev/MemoryMapping.h"

namespace tessmirel::platform {

// A Linux framebuffer device (/dev/fb0 and the like): its screen information through
// FBIOGET_VSCREENINFO and FBIOGET_FSCREENINFO, and its memory mapped read-only.
class FbdevDevice final : public FbdevSource {
public:
    // Null, with `error` saying why, when the device cannot be opened, asked or mapped.
    static std::unique_ptr<FbdevDevice> Open(const std::string& path, std::string& error);

    bool ReadGeometry(FbGeometry& geometry) override;
    const std::uint8_t* Memory() const override { return mapping_.Data(); }
    std::size_t MemoryLength() const override { return mapping_.Length(); }

private:
    FbdevDevice(FileDescriptor descriptor, MemoryMapping mapping)
        : descriptor_(std::move(descriptor)), mapping_(std::move(mapping)) {}

    FileDescriptor descriptor_;
    MemoryMapping mapping_;
};

}  // namespace tessmirel::platform
