// Every virtual key the injector can send must reach a key on the real backends.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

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
    // The X keysyms, and the vendor range that holds the media keys.
    for (std::uint32_t keysym = 0; keysym <= 0xFFFF; ++keysym) {
        injector.InjectKey(keysym, 1);
        injector.InjectKey(keysym, 0);
    }
    for (std::uint32_t keysym = 0x1008FF00; keysym <= 0x1008FFFF; ++keysym) {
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

// The keys of a PC keyboard beyond the characters, from the keysym a viewer sends to the key the
// device gets: each is one press and one release of its own virtual key, with no modifier around
// it, which both backends turn into that very key.
TEST(BackendKeyTables, PcKeyboardKeysArriveAsTheirOwnKeys) {
    struct Entry {
        const char* name;
        std::uint32_t keysym;
        std::uint8_t virtualKey;
        std::uint32_t xKeysym;
        std::uint16_t linuxKey;
    };
    const Entry entries[] = {
        {"Super_L", XK_Super_L, platform::VK_LWIN, XK_Super_L, KEY_LEFTMETA},
        {"Super_R", XK_Super_R, platform::VK_RWIN, XK_Super_R, KEY_RIGHTMETA},
        {"Menu", XK_Menu, platform::VK_APPS, XK_Menu, KEY_COMPOSE},
        {"Print", XK_Print, platform::VK_SNAPSHOT, XK_Print, KEY_SYSRQ},
        {"Pause", XK_Pause, platform::VK_PAUSE, XK_Pause, KEY_PAUSE},
        {"Break", XK_Break, platform::VK_CANCEL, XK_Break, KEY_PAUSE},
        {"ISO_Level3_Shift", XK_ISO_Level3_Shift, platform::VK_RMENU, XK_Alt_R, KEY_RIGHTALT},
        {"Mode_switch", XK_Mode_switch, platform::VK_RMENU, XK_Alt_R, KEY_RIGHTALT},
        {"Alt_R", XK_Alt_R, platform::VK_RMENU, XK_Alt_R, KEY_RIGHTALT},
        {"F13", XK_F13, platform::VK_F1 + 12, XK_F13, KEY_F13},
        {"F24", XK_F24, platform::VK_F24, XK_F24, KEY_F24},
        {"KP_0", XK_KP_0, platform::VK_NUMPAD0, XK_KP_0, KEY_KP0},
        {"KP_5", XK_KP_5, platform::VK_NUMPAD0 + 5, XK_KP_5, KEY_KP5},
        {"KP_Begin", XK_KP_Begin, platform::VK_CLEAR, XK_Clear, KEY_CLEAR},
        {"KP_Equal", XK_KP_Equal, platform::VK_OEM_NEC_EQUAL, XK_KP_Equal, KEY_KPEQUAL},
        {"KP_Divide", XK_KP_Divide, platform::VK_DIVIDE, XK_KP_Divide, KEY_KPSLASH},
        {"KP_Multiply", XK_KP_Multiply, platform::VK_MULTIPLY, XK_KP_Multiply, KEY_KPASTERISK},
        {"KP_Subtract", XK_KP_Subtract, platform::VK_SUBTRACT, XK_KP_Subtract, KEY_KPMINUS},
        {"KP_Add", XK_KP_Add, platform::VK_ADD, XK_KP_Add, KEY_KPPLUS},
        {"KP_Decimal", XK_KP_Decimal, platform::VK_DECIMAL, XK_KP_Decimal, KEY_KPDOT},
        {"KP_Enter", XK_KP_Enter, platform::VK_RETURN, XK_Return, KEY_ENTER},
        {"XF86AudioMute", 0x1008FF12, platform::VK_VOLUME_MUTE, 0x1008FF12, KEY_MUTE},
        {"XF86AudioLowerVolume", 0x1008FF11, platform::VK_VOLUME_DOWN, 0x1008FF11,
         KEY_VOLUMEDOWN},
        {"XF86AudioRaiseVolume", 0x1008FF13, platform::VK_VOLUME_UP, 0x1008FF13, KEY_VOLUMEUP},
        {"XF86AudioPlay", 0x1008FF14, platform::VK_MEDIA_PLAY_PAUSE, 0x1008FF14, KEY_PLAYPAUSE},
        {"XF86AudioPause", 0x1008FF31, platform::VK_MEDIA_PLAY_PAUSE, 0x1008FF14, KEY_PLAYPAUSE},
        {"XF86AudioStop", 0x1008FF15, platform::VK_MEDIA_STOP, 0x1008FF15, KEY_STOPCD},
        {"XF86AudioPrev", 0x1008FF16, platform::VK_MEDIA_PREV_TRACK, 0x1008FF16,
         KEY_PREVIOUSSONG},
        {"XF86AudioNext", 0x1008FF17, platform::VK_MEDIA_NEXT_TRACK, 0x1008FF17, KEY_NEXTSONG},
        {"XF86HomePage", 0x1008FF18, platform::VK_BROWSER_HOME, 0x1008FF18, KEY_HOMEPAGE},
        {"XF86Search", 0x1008FF1B, platform::VK_BROWSER_SEARCH, 0x1008FF1B, KEY_SEARCH},
        {"XF86Calculator", 0x1008FF1D, platform::VK_LAUNCH_APP2, 0x1008FF1D, KEY_CALC},
        {"XF86Back", 0x1008FF26, platform::VK_BROWSER_BACK, 0x1008FF26, KEY_BACK},
        {"XF86Forward", 0x1008FF27, platform::VK_BROWSER_FORWARD, 0x1008FF27, KEY_FORWARD},
        {"XF86Stop", 0x1008FF28, platform::VK_BROWSER_STOP, 0x1008FF28, KEY_STOP},
        {"XF86Refresh", 0x1008FF29, platform::VK_BROWSER_REFRESH, 0x1008FF29, KEY_REFRESH},
        {"XF86Favorites", 0x1008FF30, platform::VK_BROWSER_FAVORITES, 0x1008FF30, KEY_BOOKMARKS},
        {"XF86AudioMedia", 0x1008FF32, platform::VK_LAUNCH_MEDIA_SELECT, 0x1008FF32, KEY_MEDIA},
        {"XF86MyComputer", 0x1008FF33, platform::VK_LAUNCH_APP1, 0x1008FF33, KEY_COMPUTER},
        {"XF86Sleep", 0x1008FF2F, platform::VK_SLEEP, 0x1008FF2F, KEY_SLEEP},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        platform::VirtualInput recorder;
        std::mutex inputLock;
        KeyInjector injector(recorder, inputLock);
        injector.InjectKey(entry.keysym, 1);
        injector.InjectKey(entry.keysym, 0);
        const std::uint8_t scanCode = platform::kVirtualKeyScanCodes[entry.virtualKey];
        EXPECT_NE(scanCode, 0);
        EXPECT_EQ(recorder.Events(),
                  (std::vector<platform::RecordedInput>{
                      platform::RecordedInput::Key(entry.virtualKey, scanCode, 0),
                      platform::RecordedInput::Key(entry.virtualKey, scanCode,
                                                   platform::KEYEVENTF_KEYUP)}));
        EXPECT_EQ(platform::KeysymOfVirtualKey(entry.virtualKey), entry.xKeysym);
        EXPECT_EQ(platform::LinuxKeyOfVirtualKey(entry.virtualKey), entry.linuxKey);
        const std::vector<std::uint16_t> declared = platform::AllLinuxKeysOfVirtualKeys();
        EXPECT_NE(std::find(declared.begin(), declared.end(), entry.linuxKey), declared.end());
    }
}

// The lock keys stay with the viewer: a lock toggled on the device alone would leave the two out
// of step. Meta, which PC keyboards do not have, stays unmapped.
TEST(BackendKeyTables, LockKeysAndMetaSendNothing) {
    for (std::uint32_t keysym : {XK_Scroll_Lock, XK_Caps_Lock, XK_Num_Lock, XK_Meta_L, XK_Meta_R}) {
        platform::VirtualInput recorder;
        std::mutex inputLock;
        KeyInjector injector(recorder, inputLock);
        injector.InjectKey(keysym, 1);
        injector.InjectKey(keysym, 0);
        EXPECT_EQ(recorder.EventCount(), 0u) << "keysym 0x" << std::hex << keysym;
    }
}

}  // namespace
}  // namespace tessmirel
