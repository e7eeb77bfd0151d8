// The virtual recorder's own behaviour: what the built-in desktop does with the events and the
// key state it answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/AbsolutePointer.h"
#include "platform/VirtualKeys.h"
#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualInput.h"
#include "rfb/KeyInjector.h"
#include "rfb/PointerInjection.h"

namespace tessmirel {
namespace {

constexpr std::uint32_t kBackSpace = 0xFF08;
constexpr std::uint32_t kShiftL = 0xFFE1;
constexpr std::uint32_t kControlL = 0xFFE3;
constexpr std::uint32_t kReturn = 0xFF0D;
constexpr std::uint32_t kKeypad1 = 0xFFB1;

struct Stroke {
    std::uint32_t keysym;
    enum { Tap, Down, Up } how = Tap;
};

void TypeStrokes(KeyInjector& injector, const std::vector<Stroke>& strokes) {
    for (const Stroke& stroke : strokes) {
        if (stroke.how != Stroke::Up) injector.InjectKey(stroke.keysym, 1);
        if (stroke.how != Stroke::Down) injector.InjectKey(stroke.keysym, 0);
    }
}

std::vector<Stroke> Text(const std::string& text) {
    std::vector<Stroke> strokes;
    for (char character : text) strokes.push_back({static_cast<std::uint8_t>(character)});
    return strokes;
}

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TypingCase {
    std::string name;
    std::vector<Stroke> strokes;
    std::string typed;
    bool capsLockHeld = false;
};

void PrintTo(const TypingCase& typingCase, std::ostream* out) { *out << typingCase.name; }

class DesktopTyping : public testing::TestWithParam<TypingCase> {};

TEST_P(DesktopTyping, ShowsTheCharactersOfTheKeys) {
    platform::VirtualDevice device;
    platform::VirtualInput input(device);
    if (GetParam().capsLockHeld) input.HoldKey(platform::VK_CAPITAL, true);
    std::mutex inputLock;
    KeyInjector injector(input, inputLock);
    TypeStrokes(injector, GetParam().strokes);
    EXPECT_EQ(device.TypedText(), GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    Recorder, DesktopTyping,
    testing::Values(
        TypingCase{"EveryPrintableCharacter",
                   Text(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                        "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"),
                   " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                   "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"},
        TypingCase{"BackSpaceErases", Text("abc") + std::vector<Stroke>{{kBackSpace}} + Text("d"),
                   "abd"},
        TypingCase{"DeleteErasesToo", Text("ab") + std::vector<Stroke>{{0x7F}}, "a"},
        // The character's own entry decides Shift, whatever the viewer holds.
        TypingCase{"ViewerShiftDoesNotShiftCharacters",
                   std::vector<Stroke>{{kShiftL, Stroke::Down}} + Text("a!") +
                       std::vector<Stroke>{{kShiftL, Stroke::Up}},
                   "a!"},
        // Caps Lock flips Shift for every character, digits included.
        TypingCase{"CapsLockHeldFlipsShift", Text("aB1"), "Ab!", true},
        TypingCase{"CtrlCombinationsTypeNothing",
                   std::vector<Stroke>{{kControlL, Stroke::Down}} + Text("c") +
                       std::vector<Stroke>{{kControlL, Stroke::Up}} + Text("x"),
                   "x"},
        TypingCase{"KeysWithoutCharacters",
                   std::vector<Stroke>{{kReturn}, {0xFFE5}, {0x00E9}, {kKeypad1}}, "1"}),
    [](const testing::TestParamInfo<TypingCase>& param) { return param.param.name; });

TEST(VirtualInput, PointerFollowsEveryPixelAndShowsTheButtons) {
    platform::VirtualDevice device(240, 320);
    platform::VirtualInput input(device);
    std::uint8_t lastButtonMask = 0;
    for (std::uint16_t x : {0, 1, 120, 238, 239}) {
        for (std::uint16_t y : {0, 1, 160, 318, 319}) {
            InjectPointer(input, 0, x, y, 240, 320, lastButtonMask);
            EXPECT_EQ(device.PointerX(), x);
            EXPECT_EQ(device.PointerY(), y);
        }
    }
    // A coordinate past the screen stays on its edge.
    InjectPointer(input, 0, 5000, 7000, 240, 320, lastButtonMask);
    EXPECT_EQ(device.PointerX(), 239);
    EXPECT_EQ(device.PointerY(), 319);
}

TEST(AbsolutePointer, EveryPixelComesBackToItself) {
    for (std::int32_t size : {1, 2, 3, 240, 320, 480, 640, 1080, 1920, 4096, 65535}) {
        const std::int32_t factor = 65535 / size;
        for (std::int32_t pixel = 0; pixel < size; ++pixel)
            ASSERT_EQ(platform::PixelOfAbsolute(pixel * factor, size), pixel) << "size " << size;
        EXPECT_EQ(platform::PixelOfAbsolute(65535, size), size - 1);
        EXPECT_EQ(platform::PixelOfAbsolute(-5, size), 0);
    }
    EXPECT_EQ(platform::PixelOfAbsolute(100, 0), 0);
    EXPECT_EQ(platform::PixelOfAbsolute(100, 70000), 100);
}

TEST(VirtualInput, KeyStateFollowsPressesAndHeldKeys) {
    platform::VirtualInput input;
    auto down = [&input](int key) { return (input.GetAsyncKeyState(key) & 0x8000) != 0; };
    EXPECT_FALSE(down(platform::VK_SHIFT));

    // Either hand's Shift makes the generic Shift read as down; the generic one acts on the left.
    input.KeyboardEvent(platform::VK_RSHIFT, 0x36, 0);
    EXPECT_TRUE(down(platform::VK_SHIFT));
    EXPECT_FALSE(down(platform::VK_LSHIFT));
    input.KeyboardEvent(platform::VK_RSHIFT, 0x36, platform::KEYEVENTF_KEYUP);
    EXPECT_FALSE(down(platform::VK_SHIFT));
    input.KeyboardEvent(platform::VK_CONTROL, 0x1D, 0);
    EXPECT_TRUE(down(platform::VK_LCONTROL));
    input.KeyboardEvent(platform::VK_LCONTROL, 0x1D, platform::KEYEVENTF_KEYUP);
    EXPECT_FALSE(down(platform::VK_CONTROL));

    input.HoldKey(platform::VK_CAPITAL, true);
    EXPECT_TRUE(down(platform::VK_CAPITAL));
    input.HoldKey(platform::VK_CAPITAL, false);
    EXPECT_FALSE(down(platform::VK_CAPITAL));
    EXPECT_EQ(input.GetAsyncKeyState(-1), 0);
    EXPECT_EQ(input.GetAsyncKeyState(0x1234), 0);
    // Holding a key sends nothing.
    EXPECT_EQ(input.EventCount(), 4u);
}

TEST(VirtualInput, MapsVirtualKeysToScanCodes) {
    platform::VirtualInput input;
    struct Entry {
        std::uint32_t virtualKey;
        std::uint32_t scanCode;
    };
    for (Entry entry : {Entry{'Q', 0x10}, Entry{'A', 0x1E}, Entry{'M', 0x32}, Entry{'1', 0x02},
                        Entry{'0', 0x0B}, Entry{platform::VK_ESCAPE, 0x01},
                        Entry{platform::VK_SPACE, 0x39}, Entry{platform::VK_RSHIFT, 0x36},
                        Entry{platform::VK_F1 + 9, 0x44}, Entry{platform::VK_F1 + 11, 0x58},
                        Entry{platform::VK_OEM_7, 0x28}, Entry{0xFF, 0}})
        EXPECT_EQ(input.MapVirtualKey(entry.virtualKey, platform::MAPVK_VK_TO_VSC), entry.scanCode)
            << "virtual key 0x" << std::hex << entry.virtualKey;
    EXPECT_EQ(input.MapVirtualKey('A', 1), 0u);
    EXPECT_EQ(input.MapVirtualKey(0x141, platform::MAPVK_VK_TO_VSC), 0u);
}

}  // namespace
}  // namespace tessmirel
