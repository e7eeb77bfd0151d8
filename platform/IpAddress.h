#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessmirel::platform {

// A numeric IPv4 or IPv6 address, as a listener is bound to. IPv4 addresses keep their four
// bytes at the front of `bytes`, in network order.
struct IpAddress {
    enum class Family { V4, V6 };
    Family family = Family::V4;
    std::array<std::uint8_t, 16> bytes{};

    // 0.0.0.0 or ::, every address of its family (:: also takes IPv4 viewers).
    bool IsUnspecified() const;
    // 127.0.0.0/8, ::1, or an IPv4 loopback address mapped into IPv6: traffic that never leaves
    // the machine.
    bool IsLoopback() const;
};

// Strict numeric text: dotted-decimal IPv4 with four parts, or IPv6 in its standard forms
// (no brackets, no zone). No name lookup; nullopt for anything else.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// The address as numeric text ("127.0.0.1", "::1").
std::string ToText(const IpAddress& address);

}  // namespace tessmirel::platform
