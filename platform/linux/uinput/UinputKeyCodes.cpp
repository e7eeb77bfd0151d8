#include "platform/linux/uinput/UinputKeyCodes.h"

#include <linux/input-event-codes.h>

#include <algorithm>

#include "platform/VirtualKeys.h"

namespace tessmirel::platform {

namespace {

struct LinuxKeyOfKey {
    std::uint8_t virtualKey;
    std::uint16_t key;
};

constexpr std::uint16_t kLetters[26] = {
    KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
    KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
constexpr std::uint16_t kDigits[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                       KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
constexpr std::uint16_t kKeypadDigits[10] = {KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4,
                                             KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};
constexpr std::uint16_t kFunctionKeys[24] = {
    KEY_F1,  KEY_F2,  KEY_F3,  KEY_F4,  KEY_F5,  KEY_F6,  KEY_F7,  KEY_F8,
    KEY_F9,  KEY_F10, KEY_F11, KEY_F12, KEY_F13, KEY_F14, KEY_F15, KEY_F16,
    KEY_F17, KEY_F18, KEY_F19, KEY_F20, KEY_F21, KEY_F22, KEY_F23, KEY_F24};

constexpr LinuxKeyOfKey kNamedKeys[] = {
    {VK_BACK, KEY_BACKSPACE},     {VK_TAB, KEY_TAB},            {VK_CLEAR, KEY_CLEAR},
    {VK_RETURN, KEY_ENTER},       {VK_SHIFT, KEY_LEFTSHIFT},    {VK_CONTROL, KEY_LEFTCTRL},
    {VK_MENU, KEY_LEFTALT},       {VK_PAUSE, KEY_PAUSE},        {VK_CAPITAL, KEY_CAPSLOCK},
    {VK_ESCAPE, KEY_ESC},         {VK_SPACE, KEY_SPACE},        {VK_PRIOR, KEY_PAGEUP},
    {VK_NEXT, KEY_PAGEDOWN},      {VK_END, KEY_END},            {VK_HOME, KEY_HOME},
    {VK_LEFT, KEY_LEFT},          {VK_UP, KEY_UP},              {VK_RIGHT, KEY_RIGHT},
    {VK_DOWN, KEY_DOWN},          {VK_SELECT, KEY_SELECT},      {VK_EXECUTE, KEY_OPEN},
    {VK_SNAPSHOT, KEY_SYSRQ},     {VK_INSERT, KEY_INSERT},      {VK_DELETE, KEY_DELETE},
    {VK_HELP, KEY_HELP},          {VK_MULTIPLY, KEY_KPASTERISK}, {VK_ADD, KEY_KPPLUS},
    {VK_SEPARATOR, KEY_KPCOMMA},  {VK_SUBTRACT, KEY_KPMINUS},   {VK_DECIMAL, KEY_KPDOT},
    {VK_DIVIDE, KEY_KPSLASH},     {VK_NUMLOCK, KEY_NUMLOCK},    {VK_SCROLL, KEY_SCROLLLOCK},
    {VK_LSHIFT, KEY_LEFTSHIFT},   {VK_RSHIFT, KEY_RIGHTSHIFT},  {VK_LCONTROL, KEY_LEFTCTRL},
    {VK_RCONTROL, KEY_RIGHTCTRL}, {VK_LMENU, KEY_LEFTALT},      {VK_RMENU, KEY_RIGHTALT},
    {VK_OEM_1, KEY_SEMICOLON},    {VK_OEM_PLUS, KEY_EQUAL},     {VK_OEM_COMMA, KEY_COMMA},
    {VK_OEM_MINUS, KEY_MINUS},    {VK_OEM_PERIOD, KEY_DOT},     {VK_OEM_2, KEY_SLASH},
    {VK_OEM_3, KEY_GRAVE},        {VK_OEM_4, KEY_LEFTBRACE},    {VK_OEM_5, KEY_BACKSLASH},
    {VK_OEM_6, KEY_RIGHTBRACE},   {VK_OEM_7, KEY_APOSTROPHE},
    // Break is Pause pressed with Ctrl, as on the keyboard itself.
    {VK_CANCEL, KEY_PAUSE},       {VK_LWIN, KEY_LEFTMETA},      {VK_RWIN, KEY_RIGHTMETA},
    {VK_APPS, KEY_COMPOSE},       {VK_SLEEP, KEY_SLEEP},        {VK_OEM_NEC_EQUAL, KEY_KPEQUAL},
    {VK_BROWSER_BACK, KEY_BACK},  {VK_BROWSER_FORWARD, KEY_FORWARD},
    {VK_BROWSER_REFRESH, KEY_REFRESH}, {VK_BROWSER_STOP, KEY_STOP},
    {VK_BROWSER_SEARCH, KEY_SEARCH},   {VK_BROWSER_FAVORITES, KEY_BOOKMARKS},
    {VK_BROWSER_HOME, KEY_HOMEPAGE},   {VK_VOLUME_MUTE, KEY_MUTE},
    {VK_VOLUME_DOWN, KEY_VOLUMEDOWN},  {VK_VOLUME_UP, KEY_VOLUMEUP},
    {VK_MEDIA_NEXT_TRACK, KEY_NEXTSONG}, {VK_MEDIA_PREV_TRACK, KEY_PREVIOUSSONG},
    {VK_MEDIA_STOP, KEY_STOPCD},       {VK_MEDIA_PLAY_PAUSE, KEY_PLAYPAUSE},
    {VK_LAUNCH_MEDIA_SELECT, KEY_MEDIA}, {VK_LAUNCH_APP1, KEY_COMPUTER},
    {VK_LAUNCH_APP2, KEY_CALC},
};

}  // namespace

std::uint16_t LinuxKeyOfVirtualKey(std::uint8_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return kLetters[virtualKey - 'A'];
    if (virtualKey >= '0' && virtualKey <= '9') return kDigits[virtualKey - '0'];
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9)
        return kKeypadDigits[virtualKey - VK_NUMPAD0];
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24) return kFunctionKeys[virtualKey - VK_F1];
    for (const LinuxKeyOfKey& key : kNamedKeys)
        if (key.virtualKey == virtualKey) return key.key;
    return 0;
}

std::vector<std::uint16_t> AllLinuxKeysOfVirtualKeys() {
    std::vector<std::uint16_t> keys;
    for (int virtualKey = 0; virtualKey <= 0xFF; ++virtualKey) {
        std::uint16_t key = LinuxKeyOfVirtualKey(static_cast<std::uint8_t>(virtualKey));
        if (key != 0) keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

}  // namespace tessmirel::platform
