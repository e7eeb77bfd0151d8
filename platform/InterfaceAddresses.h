#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tessmirel::platform {

// The IPv4 addresses of the machine's network interfaces that are up, loopback included, in the
// order the system lists them, each once. Empty when there are none or they cannot be read.
// Needs no host name and no resolver.
std::vector<std::array<std::uint8_t, 4>> InterfaceIPv4Addresses();

}  // namespace tessmirel::platform
