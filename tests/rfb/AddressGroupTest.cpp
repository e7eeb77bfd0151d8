// The key the guards count a peer under: IPv4 as it is, IPv6 by its /64.
#include <gtest/gtest.h>

#include "platform/AddressGroup.h"

namespace tessmirel {
namespace {

TEST(AddressGroupTest, GroupsByFamily) {
    const struct {
        const char* address;
        const char* group;
    } cases[] = {
        {"127.0.0.2", "127.0.0.2"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"::ffff:10.1.2.3", "10.1.2.3"},
        {"not an address", "not an address"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::AddressGroup(c.address), c.group) << c.address;
}

}  // namespace
}  // namespace tessmirel
