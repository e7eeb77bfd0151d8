#include "platform/InterfaceAddresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace tessmirel::platform {

std::vector<std::array<std::uint8_t, 4>> InterfaceIPv4Addresses() {
    std::vector<std::array<std::uint8_t, 4>> addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return addresses;
    for (ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        std::array<std::uint8_t, 4> bytes{};
        std::memcpy(bytes.data(), &address->sin_addr.s_addr, bytes.size());
        if (std::find(addresses.begin(), addresses.end(), bytes) == addresses.end())
            addresses.push_back(bytes);
    }
    freeifaddrs(interfaces);
    return addresses;
}

}  // namespace tessmirel::platform
