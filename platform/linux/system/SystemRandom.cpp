#include "platform/linux/system/SystemRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace tessmirel::platform {

bool SystemRandom::Fill(std::uint8_t* data, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t got = getrandom(data + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace tessmirel::platform
