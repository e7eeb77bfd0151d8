#include "platform/linux/files/PosixDeviceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessmirel::platform {

long PosixDeviceFile::Read(std::uint8_t* buffer, std::size_t length) {
    for (;;) {
        ssize_t count = ::read(descriptor_.Get(), buffer, length);
        if (count >= 0) return static_cast<long>(count);
        if (errno != EINTR) return -1;
    }
}

bool PosixDeviceFile::Write(const std::uint8_t* data, std::size_t length) {
    std::size_t written = 0;
    while (written < length) {
        ssize_t count = ::write(descriptor_.Get(), data + written, length - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

std::optional<std::uint64_t> PosixDeviceFile::Size() {
    struct stat status {};
    if (::fstat(descriptor_.Get(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace tessmirel::platform
