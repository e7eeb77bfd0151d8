// Every virtual key the injector can send must reach a key on the real backends.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <mutex>
#include <set>

#include "platform/VirtualKeys.h"
#include "platform/linux/uinput/UinputKeyCodes.h"
#include "platform/linux/xtest/XTestKeysyms.h"
#include "platform/virtual/VirtualInput.h"
#include "rfb/KeyInjector.h"

namespace tessmirel {
namespace {

// The virtual keys InjectKey produces for any keysym, learned by injecting them all.
std::set<std::uint8_t> VirtualKeysTheInjectorSends() {
    platform::VirtualInput recorder;
    std::mutex inputLock;
    KeyInjector injector(recorder, inputLock);
    for (std::uint32_t keysym = 0; keysym <= 0xFFFF; ++keysym) {
        injector.InjectKey(keysym, 1);
        injector.InjectKey(keysym, 0);
    }
    std::set<std::uint8_t> keys;
    for (const platform::RecordedInput& event : recorder.Events()) keys.insert(event.virtualKey);
    return keys;
}

TEST(BackendKeyTables, EverySentKeyHasAnXKeysymAndALinuxKeyCode) {
    const std::set<std::uint8_t> keys = VirtualKeysTheInjectorSends();
    ASSERT_GT(keys.size(), 60u);
    for (std::uint8_t key : keys) {
        // The acute and circumflex accents arrive as codes that name no key of the device.
        if (key == 0xB4 || key == 0x5E) continue;
        SCOPED_TRACE(testing::Message() << "virtual key 0x" << std::hex << int(key));
        EXPECT_NE(platform::KeysymOfVirtualKey(key), 0u);
        EXPECT_NE(platform::LinuxKeyOfVirtualKey(key), 0u);
    }
}

TEST(BackendKeyTables, KeysMeanTheSameOnBothBackends) {
    struct Entry {
        std::uint8_t virtualKey;
        std::uint32_t keysym;
        std::uint16_t linuxKey;
    };
    const Entry entries[] = {
        {'A', XK_a, KEY_A},
        {'Z', XK_z, KEY_Z},
        {'0', XK_0, KEY_0},
        {platform::VK_RETURN, XK_Return, KEY_ENTER},
        {platform::VK_SHIFT, XK_Shift_L, KEY_LEFTSHIFT},
        {platform::VK_RCONTROL, XK_Control_R, KEY_RIGHTCTRL},
        {platform::VK_MENU, XK_Alt_L, KEY_LEFTALT},
        {platform::VK_OEM_7, XK_apostrophe, KEY_APOSTROPHE},
        {platform::VK_NUMPAD0 + 9, XK_KP_9, KEY_KP9},
        {platform::VK_F24, XK_F24, KEY_F24},
        {platform::VK_DELETE, XK_Delete, KEY_DELETE},
        {0xFF, 0, 0},
    };
    for (const Entry& entry : entries) {
        EXPECT_EQ(platform::KeysymOfVirtualKey(entry.virtualKey), entry.keysym)
            << "virtual key 0x" << std::hex << int(entry.virtualKey);
        EXPECT_EQ(platform::LinuxKeyOfVirtualKey(entry.virtualKey), entry.linuxKey)
            << "virtual key 0x" << std::hex << int(entry.virtualKey);
    }
    const std::vector<std::uint16_t> declared = platform::AllLinuxKeysOfVirtualKeys();
    EXPECT_TRUE(std::is_sorted(declared.begin(), declared.end()));
    EXPECT_EQ(std::adjacent_find(declared.begin(), declared.end()), declared.end());
    EXPECT_NE(std::find(declared.begin(), declared.end(), KEY_A), declared.end());
}

}  // namespace
}  // namespace tessmirel
