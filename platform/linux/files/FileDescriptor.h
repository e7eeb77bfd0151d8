#pragma once

#include <unistd.h>

namespace tessmirel::platform {

// An owned POSIX file descriptor, closed on destruction.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            descriptor_ = other.Release();
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsValid() const { return descriptor_ >= 0; }
    int Get() const { return descriptor_; }
    // Hands the descriptor to a new owner (fdopendir, for one).
    int Release() {
        int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    void Reset() {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_ = -1;
};

}  // namespace tessmirel::platform
