#include "platform/ReadableSockets.h"

#include <poll.h>

#include <cerrno>

namespace tessmirel::platform {

std::optional<std::vector<std::size_t>> WaitReadableAmong(const std::vector<const Socket*>& sockets,
                                                          int timeoutMilliseconds) {
    std::vector<pollfd> entries;
    entries.reserve(sockets.size());
    for (const Socket* socket : sockets) entries.push_back({socket->Descriptor(), POLLIN, 0});
    for (;;) {
        int result = poll(entries.data(), entries.size(), timeoutMilliseconds);
        if (result >= 0) break;
        if (errno != EINTR) return std::nullopt;
    }
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].revents & POLLNVAL) return std::nullopt;
        // Errors and hang-ups count as ready: the accept that follows reports them.
        if (entries[i].revents != 0) ready.push_back(i);
    }
    return ready;
}

}  // namespace tessmirel::platform
