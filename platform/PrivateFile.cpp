#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessmirel::platform {

namespace {

class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return descriptor_; }
    int Release() {
        int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }

  private:
    int descriptor_;
};

}  // namespace

std::FILE* OpenPrivateFile(const std::string& path, bool exclusive) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (exclusive ? O_EXCL : 0);
    // The mode is given at creation, so no moment passes with the file open to others.
    Descriptor descriptor(::open(path.c_str(), flags, S_IRUSR | S_IWUSR));
    if (descriptor.Get() < 0) return nullptr;
    std::FILE* file = ::fdopen(descriptor.Get(), "w");
    if (file != nullptr) descriptor.Release();
    return file;
}

bool CreatePrivateDirectories(const std::string& path) {
    struct stat status {};
    if (path.empty()) return false;
    if (::stat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
    const std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0 && !CreatePrivateDirectories(path.substr(0, slash)))
        return false;
    if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool MakePrivate(const std::string& path) { return ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0; }

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxSize,
                                           std::string& reason) {
    reason = "it cannot be read";
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
    Descriptor descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (descriptor.Get() < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor.Get(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        reason = "it cannot be read: it is not a regular file";
        return std::nullopt;
    }
    std::string text(maxSize + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(descriptor.Get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxSize) {
        reason = "it is larger than " + std::to_string(maxSize / 1024) + " KiB";
        return std::nullopt;
    }
    text.resize(filled);
    return text;
}

}  // namespace tessmirel::platform
