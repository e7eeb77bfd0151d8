#include "platform/IpAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace tessmirel::platform {

bool IpAddress::IsLoopback() const {
    if (family == Family::V4) return bytes[0] == 127;
    static constexpr std::array<std::uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(kMapped.begin(), kMapped.end(), bytes.begin())) return bytes[12] == 127;
    for (std::size_t i = 0; i < 15; ++i) {
        if (bytes[i] != 0) return false;
    }
    return bytes[15] == 1;
}

bool IpAddress::IsUnspecified() const {
    std::size_t length = family == Family::V4 ? 4 : 16;
    return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length),
                       [](std::uint8_t byte) { return byte == 0; });
}

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
    std::string terminated(text);
    if (terminated.empty() || terminated.size() != std::strlen(terminated.c_str())) return std::nullopt;
    IpAddress address;
    if (inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) return address;
    address.family = IpAddress::Family::V6;
    if (inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) return address;
    return std::nullopt;
}

std::string ToText(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    int family = address.family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
    if (inet_ntop(family, address.bytes.data(), text, sizeof text) == nullptr) return {};
    return text;
}

}  // namespace tessmirel::platform
