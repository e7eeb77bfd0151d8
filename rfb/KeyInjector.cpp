#include "rfb/KeyInjector.h"

#include <array>
#include <initializer_list>
#include <span>

namespace tessmirel {

namespace {

struct SpecialKey {
    std::uint32_t keysym;
    std::uint8_t virtualKey;
};

// Keysyms that toggle a lock state on the viewer's side; sending them on would leave the
// device's lock state out of step with the viewer's.
constexpr std::array<std::uint32_t, 3> kIgnoredKeysyms = {0xFF14, 0xFFE5, 0xFF7F};

// Keys that are not characters, searched before the character table and sent as they are,
// without any modifier handling. The dead accents go out as the Latin-1 codes of their
// characters, like any other entry.
constexpr SpecialKey kSpecialKeys[] = {
    {0xFE50, 0x60}, {0xFE51, 0xB4}, {0xFE53, 0x7E}, {0xFE52, 0x5E},
    {0xFF08, 0x08}, {0xFF09, 0x09}, {0xFF0B, 0x0C}, {0xFF0D, 0x0D},
    {0xFFE1, 0xA0}, {0xFFE2, 0xA1}, {0xFFE3, 0xA2}, {0xFFE4, 0xA3},
    {0xFFE9, 0xA4}, {0xFFEA, 0xA5}, {0xFF13, 0x13}, {0xFF1B, 0x1B},
    {0x0020, 0x20}, {0xFF55, 0x21}, {0xFF56, 0x22}, {0xFF57, 0x23},
    {0xFF50, 0x24}, {0xFF51, 0x25}, {0xFF52, 0x26}, {0xFF53, 0x27},
    {0xFF54, 0x28}, {0xFF60, 0x29}, {0xFF62, 0x2B}, {0xFF61, 0x2C},
    {0xFF63, 0x2D}, {0xFFFF, 0x2E}, {0xFF6A, 0x2F},
    {0xFFB0, 0x60}, {0xFFB1, 0x61}, {0xFFB2, 0x62}, {0xFFB3, 0x63},
    {0xFFB4, 0x64}, {0xFFB5, 0x65}, {0xFFB6, 0x66}, {0xFFB7, 0x67},
    {0xFFB8, 0x68}, {0xFFB9, 0x69},
    {0xFF80, 0x20}, {0xFF89, 0x09}, {0xFF8D, 0x0D},
    {0xFF91, 0x70}, {0xFF92, 0x71}, {0xFF93, 0x72}, {0xFF94, 0x73},
    {0xFF95, 0x24}, {0xFF96, 0x25}, {0xFF97, 0x26}, {0xFF98, 0x27},
    {0xFF99, 0x28}, {0xFF9A, 0x21}, {0xFF9B, 0x22}, {0xFF9C, 0x23},
    {0xFF9E, 0x2D}, {0xFF9F, 0x2E},
    {0xFFAA, 0x6A}, {0xFFAB, 0x6B}, {0xFFAC, 0x6C}, {0xFFAD, 0x6D},
    {0xFFAE, 0x6E}, {0xFFAF, 0x6F},
    {0xFFBE, 0x70}, {0xFFBF, 0x71}, {0xFFC0, 0x72}, {0xFFC1, 0x73},
    {0xFFC2, 0x74}, {0xFFC3, 0x75}, {0xFFC4, 0x76}, {0xFFC5, 0x77},
    {0xFFC6, 0x78}, {0xFFC7, 0x79}, {0xFFC8, 0x7A}, {0xFFC9, 0x7B},
    {0xFFCA, 0x7C}, {0xFFCB, 0x7D}, {0xFFCC, 0x7E}, {0xFFCD, 0x7F},
    {0xFFCE, 0x80}, {0xFFCF, 0x81}, {0xFFD0, 0x82}, {0xFFD1, 0x83},
    {0xFFD2, 0x84}, {0xFFD3, 0x85}, {0xFFD4, 0x86}, {0xFFD5, 0x87},
};

// The other keys of a PC keyboard, searched after the table above: the Windows and Menu keys,
// AltGr (as the right Alt, which is what it is on a United States keyboard), Break, the keypad's
// 5 without Num Lock and its =, and the media keys. Without them their keysyms went to the
// character table, where most have no entry and the rest typed the character of their low byte
// (XF86Back typed "&"). Scroll_Lock stays ignored with the other lock keys.
constexpr SpecialKey kPcKeyboardKeys[] = {
    {0xFFEB, 0x5B},      // Super_L: VK_LWIN
    {0xFFEC, 0x5C},      // Super_R: VK_RWIN
    {0xFF67, 0x5D},      // Menu: VK_APPS
    {0xFE03, 0xA5},      // ISO_Level3_Shift (AltGr): VK_RMENU
    {0xFF7E, 0xA5},      // Mode_switch, what some viewers send for AltGr: VK_RMENU
    {0xFF6B, 0x03},      // Break: VK_CANCEL
    {0xFF9D, 0x0C},      // KP_Begin: VK_CLEAR
    {0xFFBD, 0x92},      // KP_Equal: VK_OEM_NEC_EQUAL
    {0x1008FF10, 0x5F},  // XF86Standby: VK_SLEEP
    {0x1008FF2F, 0x5F},  // XF86Sleep: VK_SLEEP
    {0x1008FF11, 0xAE},  // XF86AudioLowerVolume: VK_VOLUME_DOWN
    {0x1008FF12, 0xAD},  // XF86AudioMute: VK_VOLUME_MUTE
    {0x1008FF13, 0xAF},  // XF86AudioRaiseVolume: VK_VOLUME_UP
    {0x1008FF14, 0xB3},  // XF86AudioPlay: VK_MEDIA_PLAY_PAUSE
    {0x1008FF31, 0xB3},  // XF86AudioPause: VK_MEDIA_PLAY_PAUSE
    {0x1008FF15, 0xB2},  // XF86AudioStop: VK_MEDIA_STOP
    {0x1008FF16, 0xB1},  // XF86AudioPrev: VK_MEDIA_PREV_TRACK
    {0x1008FF17, 0xB0},  // XF86AudioNext: VK_MEDIA_NEXT_TRACK
    {0x1008FF18, 0xAC},  // XF86HomePage: VK_BROWSER_HOME
    {0x1008FF1B, 0xAA},  // XF86Search: VK_BROWSER_SEARCH
    {0x1008FF1D, 0xB7},  // XF86Calculator: VK_LAUNCH_APP2
    {0x1008FF26, 0xA6},  // XF86Back: VK_BROWSER_BACK
    {0x1008FF27, 0xA7},  // XF86Forward: VK_BROWSER_FORWARD
    {0x1008FF28, 0xA9},  // XF86Stop: VK_BROWSER_STOP
    {0x1008FF29, 0xA8},  // XF86Refresh: VK_BROWSER_REFRESH
    {0x1008FF30, 0xAB},  // XF86Favorites: VK_BROWSER_FAVORITES
    {0x1008FF32, 0xB5},  // XF86AudioMedia: VK_LAUNCH_MEDIA_SELECT
    {0x1008FF33, 0xB6},  // XF86MyComputer: VK_LAUNCH_APP1
};

constexpr std::uint8_t S = kModifierShift;
constexpr std::uint8_t C = kModifierCtrl;

// The United States layout for the characters 32 to 127, indexed by character - 32.
constexpr CharacterKey kCharacterKeys[96] = {
    {0x20, 0}, {0x31, S}, {0xDE, S}, {0x33, S},  //   ! " #
    {0x34, S}, {0x35, S}, {0x37, S}, {0xDE, 0},  // $ % & '
    {0x39, S}, {0x30, S}, {0x38, S}, {0xBB, S},  // ( ) * +
    {0xBC, 0}, {0xBD, 0}, {0xBE, 0}, {0xBF, 0},  // , - . /
    {0x30, 0}, {0x31, 0}, {0x32, 0}, {0x33, 0},  // 0 1 2 3
    {0x34, 0}, {0x35, 0}, {0x36, 0}, {0x37, 0},  // 4 5 6 7
    {0x38, 0}, {0x39, 0}, {0xBA, S}, {0xBA, 0},  // 8 9 : ;
    {0xBC, S}, {0xBB, 0}, {0xBE, S}, {0xBF, S},  // < = > ?
    {0x32, S}, {0x41, S}, {0x42, S}, {0x43, S},  // @ A B C
    {0x44, S}, {0x45, S}, {0x46, S}, {0x47, S},  // D E F G
    {0x48, S}, {0x49, S}, {0x4A, S}, {0x4B, S},  // H I J K
    {0x4C, S}, {0x4D, S}, {0x4E, S}, {0x4F, S},  // L M N O
    {0x50, S}, {0x51, S}, {0x52, S}, {0x53, S},  // P Q R S
    {0x54, S}, {0x55, S}, {0x56, S}, {0x57, S},  // T U V W
    {0x58, S}, {0x59, S}, {0x5A, S}, {0xDB, 0},  // X Y Z [
    {0xDC, 0}, {0xDD, 0}, {0x36, S}, {0xBD, S},  // \ ] ^ _
    {0xC0, 0}, {0x41, 0}, {0x42, 0}, {0x43, 0},  // ` a b c
    {0x44, 0}, {0x45, 0}, {0x46, 0}, {0x47, 0},  // d e f g
    {0x48, 0}, {0x49, 0}, {0x4A, 0}, {0x4B, 0},  // h i j k
    {0x4C, 0}, {0x4D, 0}, {0x4E, 0}, {0x4F, 0},  // l m n o
    {0x50, 0}, {0x51, 0}, {0x52, 0}, {0x53, 0},  // p q r s
    {0x54, 0}, {0x55, 0}, {0x56, 0}, {0x57, 0},  // t u v w
    {0x58, 0}, {0x59, 0}, {0x5A, 0}, {0xDB, S},  // x y z {
    {0xDC, S}, {0xDD, S}, {0xC0, S}, {0x08, C},  // | } ~ DEL
};

bool IsHeld(platform::Input& input, int virtualKey) {
    return (static_cast<std::uint16_t>(input.GetAsyncKeyState(virtualKey)) & 0x8000) != 0;
}

}  // namespace

void SendKey(platform::Input& input, std::uint8_t virtualKey, bool down) {
    auto scanCode = static_cast<std::uint8_t>(
        input.MapVirtualKey(virtualKey, platform::MAPVK_VK_TO_VSC) & 0xFF);
    input.KeyboardEvent(virtualKey, scanCode, down ? 0 : platform::KEYEVENTF_KEYUP);
}

std::optional<CharacterKey> LookupCharacterKey(std::uint32_t keysym) {
    // Only the low byte counts, read as a signed character: Latin-1 letters and every keysym
    // whose low byte is 0x80 or above come out negative and have no entry.
    auto character = static_cast<std::int8_t>(keysym & 0xFF);
    if (character < 32) return std::nullopt;
    return kCharacterKeys[character - 32];
}

void KeyInjector::InjectKey(std::uint32_t keysym, std::uint8_t down) {
    const bool pressed = down != 0;
    for (std::uint32_t ignored : kIgnoredKeysyms)
        if (keysym == ignored) return;
    for (const auto& table : {std::span<const SpecialKey>(kSpecialKeys),
                              std::span<const SpecialKey>(kPcKeyboardKeys)}) {
        for (const SpecialKey& special : table) {
            if (special.keysym == keysym) {
                SendKey(input_, special.virtualKey, pressed);
                return;
            }
        }
    }
    std::optional<CharacterKey> entry = LookupCharacterKey(keysym);
    if (!entry) return;

    // The modifiers this character needs are pressed around it and put back as they were, under
    // the process-wide lock so that another viewer's character cannot slip in between.
    std::lock_guard<std::mutex> hold(inputLock_);
    std::uint8_t modifiers = entry->modifiers;
    if (IsHeld(input_, VK_CAPITAL)) modifiers ^= kModifierShift;

    const bool shiftWasDown = IsHeld(input_, VK_SHIFT);
    SendKey(input_, VK_SHIFT, (modifiers & kModifierShift) != 0);
    const bool ctrlWasDown = IsHeld(input_, VK_CONTROL);
    if (!ctrlWasDown) SendKey(input_, VK_CONTROL, (modifiers & kModifierCtrl) != 0);
    const bool altWasDown = IsHeld(input_, VK_MENU);
    if (!altWasDown) SendKey(input_, VK_MENU, (modifiers & kModifierAlt) != 0);

    SendKey(input_, entry->virtualKey, pressed);

    SendKey(input_, VK_SHIFT, shiftWasDown);
    SendKey(input_, VK_CONTROL, ctrlWasDown);
    SendKey(input_, VK_MENU, altWasDown);
}

}  // namespace tessmirel
