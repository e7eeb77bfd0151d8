#pragma once

#include <string>

namespace tessmirel::platform {

// The key under which the guards count a peer: an IPv4 address as it is, an IPv6 address by
// its /64 ("2001:db8:1:2::/64"), since one host is commonly given a whole /64 and could
// otherwise take a fresh address for every attempt. An IPv4 address seen through an IPv6
// socket counts as the IPv4 address. Text that is no numeric address is its own key.
std::string AddressGroup(const std::string& address);

}  // namespace tessmirel::platform
