#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/Socket.h"

namespace tessmirel::platform {

// Waits until at least one of the sockets is readable (a listener: has a connection to accept,
// or was shut down), for at most timeoutMilliseconds (-1: no limit). The positions of the ready
// sockets, empty on a time-out; nullopt when the wait itself failed.
std::optional<std::vector<std::size_t>> WaitReadableAmong(const std::vector<const Socket*>& sockets,
                                                          int timeoutMilliseconds);

}  // namespace tessmirel::platform
