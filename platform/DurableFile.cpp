#include "platform/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace tessmirel::platform {

bool SyncFile(std::FILE* file) {
    return std::fflush(file) == 0 && std::ferror(file) == 0 && ::fsync(::fileno(file)) == 0;
}

void SyncDirectory(const std::string& directory) {
    const int descriptor = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace tessmirel::platform
