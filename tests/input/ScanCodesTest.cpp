// The scan codes of the QEMU key event against the kernel's own key numbers.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>

#include "platform/ScanCodes.h"

namespace tessmirel::platform {
namespace {

TEST(ScanCodes, SetOneAndPrefixedCodesGiveTheKernelsKeys) {
    struct Case {
        std::uint32_t scan;
        std::uint16_t key;
    };
    const Case cases[] = {
        {0x01, KEY_ESC},      {0x1E, KEY_A},         {0x2A, KEY_LEFTSHIFT}, {0x39, KEY_SPACE},
        {0x56, KEY_102ND},    {0x58, KEY_F12},       {0x73, KEY_RO},        {0x7D, KEY_YEN},
        {0x9C, KEY_KPENTER},  {0x9D, KEY_RIGHTCTRL}, {0xB5, KEY_KPSLASH},   {0xB7, KEY_SYSRQ},
        {0xB8, KEY_RIGHTALT}, {0xC7, KEY_HOME},      {0xC8, KEY_UP},        {0xCB, KEY_LEFT},
        {0xCD, KEY_RIGHT},    {0xD0, KEY_DOWN},      {0xD2, KEY_INSERT},    {0xD3, KEY_DELETE},
        {0xDB, KEY_LEFTMETA}, {0xDC, KEY_RIGHTMETA}, {0xDD, KEY_COMPOSE},   {0xA0, KEY_MUTE},
        {0xC6, KEY_PAUSE},
    };
    for (const Case& c : cases) EXPECT_EQ(EvdevKeyOfScanCode(c.scan), c.key) << std::hex << c.scan;
    // No key: nothing, an unused prefixed code, and anything beyond a byte.
    for (std::uint32_t none : {0x00u, 0x80u, 0xFFu, 0x100u, 0xE048u, 0xFFFFFFFFu})
        EXPECT_EQ(EvdevKeyOfScanCode(none), 0) << none;

    const std::vector<std::uint16_t> all = AllEvdevKeysOfScanCodes();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), std::uint16_t{KEY_UP}));
}

}  // namespace
}  // namespace tessmirel::platform
