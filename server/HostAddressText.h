#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessmirel {

// The text of the log's address line ("# " and a line feed are the caller's): the IPv4
// addresses viewers on other machines can reach, in dotted decimal, loopback addresses left
// out, joined by "\n# " so that each stands on a line of its own, cut at 255 characters.
// "IP address unavailable" when no such address is left.
std::string HostAddressText(const std::vector<std::array<std::uint8_t, 4>>& addresses);

}  // namespace tessmirel
