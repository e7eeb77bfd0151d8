#include "platform/linux/fbdev/MemoryMapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace tessmirel::platform {

std::optional<MemoryMapping> MemoryMapping::MapReadOnly(int descriptor, std::size_t length) {
    if (descriptor < 0 || length == 0) return std::nullopt;
    void* address = mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
    if (address == MAP_FAILED) return std::nullopt;
    return MemoryMapping(address, length);
}

MemoryMapping::MemoryMapping(MemoryMapping&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), length_(std::exchange(other.length_, 0)) {}

MemoryMapping& MemoryMapping::operator=(MemoryMapping&& other) noexcept {
    if (this != &other) {
        Release();
        address_ = std::exchange(other.address_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

MemoryMapping::~MemoryMapping() { Release(); }

void MemoryMapping::Release() {
    if (address_ != nullptr) munmap(address_, length_);
    address_ = nullptr;
    length_ = 0;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (descriptor_ >= 0) close(descriptor_);
}

}  // namespace tessmirel::platform
