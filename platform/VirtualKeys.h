#pragma once

#include <array>
#include <cstdint>

namespace tessmirel::platform {

// Virtual-key codes the input backends map to their targets' keys.
inline constexpr std::uint8_t VK_CANCEL = 0x03;  // Break (Ctrl with Pause)
inline constexpr std::uint8_t VK_BACK = 0x08;
inline constexpr std::uint8_t VK_TAB = 0x09;
inline constexpr std::uint8_t VK_CLEAR = 0x0C;
inline constexpr std::uint8_t VK_RETURN = 0x0D;
inline constexpr std::uint8_t VK_SHIFT = 0x10;
inline constexpr std::uint8_t VK_CONTROL = 0x11;
inline constexpr std::uint8_t VK_MENU = 0x12;
inline constexpr std::uint8_t VK_PAUSE = 0x13;
inline constexpr std::uint8_t VK_CAPITAL = 0x14;
inline constexpr std::uint8_t VK_ESCAPE = 0x1B;
inline constexpr std::uint8_t VK_SPACE = 0x20;
inline constexpr std::uint8_t VK_PRIOR = 0x21;
inline constexpr std::uint8_t VK_NEXT = 0x22;
inline constexpr std::uint8_t VK_END = 0x23;
inline constexpr std::uint8_t VK_HOME = 0x24;
inline constexpr std::uint8_t VK_LEFT = 0x25;
inline constexpr std::uint8_t VK_UP = 0x26;
inline constexpr std::uint8_t VK_RIGHT = 0x27;
inline constexpr std::uint8_t VK_DOWN = 0x28;
inline constexpr std::uint8_t VK_SELECT = 0x29;
inline constexpr std::uint8_t VK_EXECUTE = 0x2B;
inline constexpr std::uint8_t VK_SNAPSHOT = 0x2C;
inline constexpr std::uint8_t VK_INSERT = 0x2D;
inline constexpr std::uint8_t VK_DELETE = 0x2E;
inline constexpr std::uint8_t VK_HELP = 0x2F;
inline constexpr std::uint8_t VK_LWIN = 0x5B;  // the left Windows (Super) key
inline constexpr std::uint8_t VK_RWIN = 0x5C;
inline constexpr std::uint8_t VK_APPS = 0x5D;  // the Menu key beside the right Windows key
inline constexpr std::uint8_t VK_SLEEP = 0x5F;
inline constexpr std::uint8_t VK_NUMPAD0 = 0x60;
inline constexpr std::uint8_t VK_MULTIPLY = 0x6A;
inline constexpr std::uint8_t VK_ADD = 0x6B;
inline constexpr std::uint8_t VK_SEPARATOR = 0x6C;
inline constexpr std::uint8_t VK_SUBTRACT = 0x6D;
inline constexpr std::uint8_t VK_DECIMAL = 0x6E;
inline constexpr std::uint8_t VK_DIVIDE = 0x6F;
inline constexpr std::uint8_t VK_F1 = 0x70;
inline constexpr std::uint8_t VK_F24 = 0x87;
inline constexpr std::uint8_t VK_NUMLOCK = 0x90;
inline constexpr std::uint8_t VK_SCROLL = 0x91;
inline constexpr std::uint8_t VK_OEM_NEC_EQUAL = 0x92;  // = on the numeric keypad
inline constexpr std::uint8_t VK_LSHIFT = 0xA0;
inline constexpr std::uint8_t VK_RSHIFT = 0xA1;
inline constexpr std::uint8_t VK_LCONTROL = 0xA2;
inline constexpr std::uint8_t VK_RCONTROL = 0xA3;
inline constexpr std::uint8_t VK_LMENU = 0xA4;
inline constexpr std::uint8_t VK_RMENU = 0xA5;  // also AltGr
// The media and browser keys of PC keyboards. 0xB4, the mail key's code, is left out: the acute
// accent already goes out as that code.
inline constexpr std::uint8_t VK_BROWSER_BACK = 0xA6;
inline constexpr std::uint8_t VK_BROWSER_FORWARD = 0xA7;
inline constexpr std::uint8_t VK_BROWSER_REFRESH = 0xA8;
inline constexpr std::uint8_t VK_BROWSER_STOP = 0xA9;
inline constexpr std::uint8_t VK_BROWSER_SEARCH = 0xAA;
inline constexpr std::uint8_t VK_BROWSER_FAVORITES = 0xAB;
inline constexpr std::uint8_t VK_BROWSER_HOME = 0xAC;
inline constexpr std::uint8_t VK_VOLUME_MUTE = 0xAD;
inline constexpr std::uint8_t VK_VOLUME_DOWN = 0xAE;
inline constexpr std::uint8_t VK_VOLUME_UP = 0xAF;
inline constexpr std::uint8_t VK_MEDIA_NEXT_TRACK = 0xB0;
inline constexpr std::uint8_t VK_MEDIA_PREV_TRACK = 0xB1;
inline constexpr std::uint8_t VK_MEDIA_STOP = 0xB2;
inline constexpr std::uint8_t VK_MEDIA_PLAY_PAUSE = 0xB3;
inline constexpr std::uint8_t VK_LAUNCH_MEDIA_SELECT = 0xB5;
inline constexpr std::uint8_t VK_LAUNCH_APP1 = 0xB6;  // My Computer
inline constexpr std::uint8_t VK_LAUNCH_APP2 = 0xB7;  // Calculator
inline constexpr std::uint8_t VK_OEM_1 = 0xBA;       // ; :
inline constexpr std::uint8_t VK_OEM_PLUS = 0xBB;    // = +
inline constexpr std::uint8_t VK_OEM_COMMA = 0xBC;   // , <
inline constexpr std::uint8_t VK_OEM_MINUS = 0xBD;   // - _
inline constexpr std::uint8_t VK_OEM_PERIOD = 0xBE;  // . >
inline constexpr std::uint8_t VK_OEM_2 = 0xBF;       // / ?
inline constexpr std::uint8_t VK_OEM_3 = 0xC0;       // ` ~
inline constexpr std::uint8_t VK_OEM_4 = 0xDB;       // [ {
inline constexpr std::uint8_t VK_OEM_5 = 0xDC;       // \ |
inline constexpr std::uint8_t VK_OEM_6 = 0xDD;       // ] }
inline constexpr std::uint8_t VK_OEM_7 = 0xDE;       // ' "

// The scan codes (PC keyboard set 1, United States layout) that MapVirtualKey gives for virtual
// keys; 0 for a key without one. The cursor block answers with the numeric keypad's codes, as the
// extended prefix is not part of the answer.
inline constexpr std::array<std::uint8_t, 256> kVirtualKeyScanCodes = [] {
    std::array<std::uint8_t, 256> codes{};
    const char* letters = "QWERTYUIOP";
    for (int i = 0; letters[i]; ++i) codes[static_cast<std::uint8_t>(letters[i])] = 0x10 + i;
    letters = "ASDFGHJKL";
    for (int i = 0; letters[i]; ++i) codes[static_cast<std::uint8_t>(letters[i])] = 0x1E + i;
    letters = "ZXCVBNM";
    for (int i = 0; letters[i]; ++i) codes[static_cast<std::uint8_t>(letters[i])] = 0x2C + i;
    for (int digit = 1; digit <= 9; ++digit) codes['0' + digit] = 0x01 + digit;
    codes['0'] = 0x0B;
    codes[VK_ESCAPE] = 0x01;
    codes[VK_OEM_MINUS] = 0x0C;
    codes[VK_OEM_PLUS] = 0x0D;
    codes[VK_BACK] = 0x0E;
    codes[VK_TAB] = 0x0F;
    codes[VK_OEM_4] = 0x1A;
    codes[VK_OEM_6] = 0x1B;
    codes[VK_RETURN] = 0x1C;
    codes[VK_CONTROL] = codes[VK_LCONTROL] = codes[VK_RCONTROL] = 0x1D;
    codes[VK_OEM_1] = 0x27;
    codes[VK_OEM_7] = 0x28;
    codes[VK_OEM_3] = 0x29;
    codes[VK_SHIFT] = codes[VK_LSHIFT] = 0x2A;
    codes[VK_OEM_5] = 0x2B;
    codes[VK_OEM_COMMA] = 0x33;
    codes[VK_OEM_PERIOD] = 0x34;
    codes[VK_OEM_2] = codes[VK_DIVIDE] = 0x35;
    codes[VK_RSHIFT] = 0x36;
    codes[VK_MULTIPLY] = 0x37;
    codes[VK_MENU] = codes[VK_LMENU] = codes[VK_RMENU] = 0x38;
    codes[VK_SPACE] = 0x39;
    codes[VK_CAPITAL] = 0x3A;
    for (int key = 0; key < 10; ++key) codes[VK_F1 + key] = 0x3B + key;
    codes[VK_NUMLOCK] = codes[VK_PAUSE] = 0x45;
    codes[VK_SCROLL] = 0x46;
    codes[VK_HOME] = codes[VK_NUMPAD0 + 7] = 0x47;
    codes[VK_UP] = codes[VK_NUMPAD0 + 8] = 0x48;
    codes[VK_PRIOR] = codes[VK_NUMPAD0 + 9] = 0x49;
    codes[VK_SUBTRACT] = 0x4A;
    codes[VK_LEFT] = codes[VK_NUMPAD0 + 4] = 0x4B;
    codes[VK_CLEAR] = codes[VK_NUMPAD0 + 5] = 0x4C;
    codes[VK_RIGHT] = codes[VK_NUMPAD0 + 6] = 0x4D;
    codes[VK_ADD] = 0x4E;
    codes[VK_END] = codes[VK_NUMPAD0 + 1] = 0x4F;
    codes[VK_DOWN] = codes[VK_NUMPAD0 + 2] = 0x50;
    codes[VK_NEXT] = codes[VK_NUMPAD0 + 3] = 0x51;
    codes[VK_INSERT] = codes[VK_NUMPAD0] = 0x52;
    codes[VK_DELETE] = codes[VK_DECIMAL] = 0x53;
    codes[VK_SNAPSHOT] = 0x54;
    codes[VK_F1 + 10] = 0x57;
    codes[VK_F1 + 11] = 0x58;
    for (int key = 12; key < 23; ++key) codes[VK_F1 + key] = 0x64 + (key - 12);
    codes[VK_F24] = 0x76;
    codes[VK_OEM_NEC_EQUAL] = 0x59;
    // Keys that only exist with the extended prefix answer with the code that follows it.
    codes[VK_CANCEL] = 0x46;
    codes[VK_LWIN] = 0x5B;
    codes[VK_RWIN] = 0x5C;
    codes[VK_APPS] = 0x5D;
    codes[VK_SLEEP] = 0x5F;
    codes[VK_BROWSER_BACK] = 0x6A;
    codes[VK_BROWSER_FORWARD] = 0x69;
    codes[VK_BROWSER_REFRESH] = 0x67;
    codes[VK_BROWSER_STOP] = 0x68;
    codes[VK_BROWSER_SEARCH] = 0x65;
    codes[VK_BROWSER_FAVORITES] = 0x66;
    codes[VK_BROWSER_HOME] = 0x32;
    codes[VK_VOLUME_MUTE] = 0x20;
    codes[VK_VOLUME_DOWN] = 0x2E;
    codes[VK_VOLUME_UP] = 0x30;
    codes[VK_MEDIA_NEXT_TRACK] = 0x19;
    codes[VK_MEDIA_PREV_TRACK] = 0x10;
    codes[VK_MEDIA_STOP] = 0x24;
    codes[VK_MEDIA_PLAY_PAUSE] = 0x22;
    codes[VK_LAUNCH_MEDIA_SELECT] = 0x6D;
    codes[VK_LAUNCH_APP1] = 0x6B;
    codes[VK_LAUNCH_APP2] = 0x21;
    return codes;
}();

}  // namespace tessmirel::platform
