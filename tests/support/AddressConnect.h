#pragma once

#include <cstdint>
#include <string>

namespace tessmirel::test {

// One blocking TCP connect to a numeric IPv4 or IPv6 address (loopback in tests): the connected
// descriptor, or -1 when the connect failed (refused, or no such address here).
int ConnectToAddress(const std::string& numericAddress, std::uint16_t port);

// Whether this machine can listen and connect on the IPv6 loopback ::1.
bool HasIPv6Loopback();

}  // namespace tessmirel::test
