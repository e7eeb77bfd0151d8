#include "platform/linux/xtest/XTestKeysyms.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include "platform/VirtualKeys.h"

namespace tessmirel::platform {

namespace {

struct KeysymOfKey {
    std::uint8_t virtualKey;
    std::uint32_t keysym;
};

constexpr KeysymOfKey kNamedKeys[] = {
    {VK_BACK, XK_BackSpace},     {VK_TAB, XK_Tab},          {VK_CLEAR, XK_Clear},
    {VK_RETURN, XK_Return},      {VK_SHIFT, XK_Shift_L},    {VK_CONTROL, XK_Control_L},
    {VK_MENU, XK_Alt_L},         {VK_PAUSE, XK_Pause},      {VK_CAPITAL, XK_Caps_Lock},
    {VK_ESCAPE, XK_Escape},      {VK_SPACE, XK_space},      {VK_PRIOR, XK_Prior},
    {VK_NEXT, XK_Next},          {VK_END, XK_End},          {VK_HOME, XK_Home},
    {VK_LEFT, XK_Left},          {VK_UP, XK_Up},            {VK_RIGHT, XK_Right},
    {VK_DOWN, XK_Down},          {VK_SELECT, XK_Select},    {VK_EXECUTE, XK_Execute},
    {VK_SNAPSHOT, XK_Print},     {VK_INSERT, XK_Insert},    {VK_DELETE, XK_Delete},
    {VK_HELP, XK_Help},          {VK_MULTIPLY, XK_KP_Multiply}, {VK_ADD, XK_KP_Add},
    {VK_SEPARATOR, XK_KP_Separator}, {VK_SUBTRACT, XK_KP_Subtract},
    {VK_DECIMAL, XK_KP_Decimal}, {VK_DIVIDE, XK_KP_Divide}, {VK_NUMLOCK, XK_Num_Lock},
    {VK_SCROLL, XK_Scroll_Lock}, {VK_LSHIFT, XK_Shift_L},   {VK_RSHIFT, XK_Shift_R},
    {VK_LCONTROL, XK_Control_L}, {VK_RCONTROL, XK_Control_R}, {VK_LMENU, XK_Alt_L},
    {VK_RMENU, XK_Alt_R},        {VK_OEM_1, XK_semicolon},  {VK_OEM_PLUS, XK_equal},
    {VK_OEM_COMMA, XK_comma},    {VK_OEM_MINUS, XK_minus},  {VK_OEM_PERIOD, XK_period},
    {VK_OEM_2, XK_slash},        {VK_OEM_3, XK_grave},      {VK_OEM_4, XK_bracketleft},
    {VK_OEM_5, XK_backslash},    {VK_OEM_6, XK_bracketright}, {VK_OEM_7, XK_apostrophe},
    {VK_CANCEL, XK_Break},       {VK_LWIN, XK_Super_L},     {VK_RWIN, XK_Super_R},
    {VK_APPS, XK_Menu},          {VK_SLEEP, XF86XK_Sleep},  {VK_OEM_NEC_EQUAL, XK_KP_Equal},
    {VK_BROWSER_BACK, XF86XK_Back},         {VK_BROWSER_FORWARD, XF86XK_Forward},
    {VK_BROWSER_REFRESH, XF86XK_Refresh},   {VK_BROWSER_STOP, XF86XK_Stop},
    {VK_BROWSER_SEARCH, XF86XK_Search},     {VK_BROWSER_FAVORITES, XF86XK_Favorites},
    {VK_BROWSER_HOME, XF86XK_HomePage},     {VK_VOLUME_MUTE, XF86XK_AudioMute},
    {VK_VOLUME_DOWN, XF86XK_AudioLowerVolume}, {VK_VOLUME_UP, XF86XK_AudioRaiseVolume},
    {VK_MEDIA_NEXT_TRACK, XF86XK_AudioNext}, {VK_MEDIA_PREV_TRACK, XF86XK_AudioPrev},
    {VK_MEDIA_STOP, XF86XK_AudioStop},      {VK_MEDIA_PLAY_PAUSE, XF86XK_AudioPlay},
    {VK_LAUNCH_MEDIA_SELECT, XF86XK_AudioMedia}, {VK_LAUNCH_APP1, XF86XK_MyComputer},
    {VK_LAUNCH_APP2, XF86XK_Calculator},
};

}  // namespace

std::uint32_t KeysymOfVirtualKey(std::uint8_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return XK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9') return XK_0 + (virtualKey - '0');
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9)
        return XK_KP_0 + (virtualKey - VK_NUMPAD0);
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24) return XK_F1 + (virtualKey - VK_F1);
    for (const KeysymOfKey& key : kNamedKeys)
        if (key.virtualKey == virtualKey) return key.keysym;
    return 0;
}

std::vector<std::uint32_t> KeysymsHoldingVirtualKey(std::uint8_t virtualKey) {
    switch (virtualKey) {
    case VK_SHIFT: return {XK_Shift_L, XK_Shift_R};
    case VK_CONTROL: return {XK_Control_L, XK_Control_R};
    case VK_MENU: return {XK_Alt_L, XK_Alt_R};
    default: break;
    }
    std::uint32_t keysym = KeysymOfVirtualKey(virtualKey);
    if (keysym == 0) return {};
    return {keysym};
}

}  // namespace tessmirel::platform
