#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessmirel::platform {

// A read-only shared mapping of the first `length` bytes of a file or device, unmapped on
// destruction. Move-only.
class MemoryMapping {
public:
    // Nothing when the descriptor cannot be mapped (or length is 0).
    static std::optional<MemoryMapping> MapReadOnly(int descriptor, std::size_t length);

    MemoryMapping(MemoryMapping&& other) noexcept;
    MemoryMapping& operator=(MemoryMapping&& other) noexcept;
    MemoryMapping(const MemoryMapping&) = delete;
    MemoryMapping& operator=(const MemoryMapping&) = delete;
    ~MemoryMapping();

    const std::uint8_t* Data() const { return static_cast<const std::uint8_t*>(address_); }
    std::size_t Length() const { return length_; }

private:
    MemoryMapping(void* address, std::size_t length) : address_(address), length_(length) {}
    void Release();

    void* address_ = nullptr;
    std::size_t length_ = 0;
};

// A file descriptor, closed on destruction. Move-only.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.descriptor_) {
        other.descriptor_ = -1;
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int Get() const { return descriptor_; }
    bool IsOpen() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

}  // namespace tessmirel::platform
