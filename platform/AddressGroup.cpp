#include "platform/AddressGroup.h"

#include <algorithm>
#include <optional>

#include "platform/IpAddress.h"

namespace tessmirel::platform {

namespace {

bool IsMappedIPv4(const IpAddress& address) {
    static constexpr std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::equal(std::begin(kPrefix), std::end(kPrefix), address.bytes.begin());
}

}  // namespace

std::string AddressGroup(const std::string& address) {
    std::optional<IpAddress> parsed = ParseIpAddress(address);
    if (!parsed || parsed->family == IpAddress::Family::V4) return address;
    IpAddress group = *parsed;
    if (IsMappedIPv4(group)) {
        IpAddress v4;
        std::copy(group.bytes.begin() + 12, group.bytes.end(), v4.bytes.begin());
        return ToText(v4);
    }
    std::fill(group.bytes.begin() + 8, group.bytes.end(), std::uint8_t{0});
    return ToText(group) + "/64";
}

}  // namespace tessmirel::platform
