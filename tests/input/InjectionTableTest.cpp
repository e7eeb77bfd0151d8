// Key and pointer injection into the virtual recorder: each case is a sequence of RFB key and
// pointer events and the exact keyboard and mouse events the device must receive.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/VirtualKeys.h"
#include "platform/virtual/VirtualInput.h"
#include "rfb/KeyInjector.h"
#include "rfb/PointerInjection.h"

namespace tessmirel::platform {
void PrintTo(const RecordedInput& event, std::ostream* out) { *out << Describe(event); }
}  // namespace tessmirel::platform

namespace tessmirel {
namespace {

using platform::RecordedInput;

struct Step {
    bool pointer = false;
    std::uint32_t keysym = 0;
    std::uint8_t down = 0;
    std::uint8_t mask = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

Step KeyDown(std::uint32_t keysym) { return {false, keysym, 1, 0, 0, 0}; }
Step KeyUp(std::uint32_t keysym) { return {false, keysym, 0, 0, 0, 0}; }
Step Pointer(std::uint8_t mask, std::uint16_t x, std::uint16_t y) {
    return {true, 0, 0, mask, x, y};
}

// Literal set 1 scan codes for the keys the cases use, so that a wrong map type or a lost byte
// in SendKey shows up.
std::uint8_t Scan(std::uint8_t virtualKey) {
    switch (virtualKey) {
    case 0x08: return 0x0E;
    case 0x0D: return 0x1C;
    case 0x10: return 0x2A;
    case 0x11: return 0x1D;
    case 0x12: return 0x38;
    case 0x20: return 0x39;
    case 0x41: return 0x1E;
    case 0x69: return 0x49;
    case 0x87: return 0x76;
    case 0xA0: return 0x2A;
    case 0xA2: return 0x1D;
    case 0xB4: return 0x00;
    default: ADD_FAILURE() << "no scan code listed for " << int(virtualKey); return 0;
    }
}

RecordedInput Press(std::uint8_t virtualKey) {
    return RecordedInput::Key(virtualKey, Scan(virtualKey), 0);
}
RecordedInput Release(std::uint8_t virtualKey) {
    return RecordedInput::Key(virtualKey, Scan(virtualKey), platform::KEYEVENTF_KEYUP);
}
RecordedInput Mouse(std::uint32_t flags, std::int32_t x, std::int32_t y) {
    return RecordedInput::Mouse(flags, x, y);
}

std::vector<RecordedInput> Concat(std::vector<std::vector<RecordedInput>> parts) {
    std::vector<RecordedInput> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The modifier framing of one character key when no modifier was down before: the three
// modifiers set as the character needs, the key, then all three released again.
std::vector<RecordedInput> Framed(RecordedInput key, bool shift, bool ctrl) {
    return {shift ? Press(VK_SHIFT) : Release(VK_SHIFT),
            ctrl ? Press(VK_CONTROL) : Release(VK_CONTROL),
            Release(VK_MENU),
            key,
            Release(VK_SHIFT),
            Release(VK_CONTROL),
            Release(VK_MENU)};
}

struct InjectionCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<RecordedInput> expected;
    std::vector<std::uint8_t> heldKeys;  // held on the device before the steps
    std::int32_t width = 240;
    std::int32_t height = 320;
};

InjectionCase Case(std::string name, std::vector<Step> steps, std::vector<RecordedInput> expected,
                   std::vector<std::uint8_t> heldKeys = {}, std::int32_t width = 240,
                   std::int32_t height = 320) {
    return {std::move(name), std::move(steps), std::move(expected), std::move(heldKeys), width,
            height};
}

std::vector<InjectionCase> Cases() {
    return {
        Case("CapitalA", {KeyDown(0x41), KeyUp(0x41)},
             Concat({Framed(Press(0x41), true, false), Framed(Release(0x41), true, false)})),
        Case("SmallAWithCapsLockHeld", {KeyDown(0x61)}, Framed(Press(0x41), true, false),
             {VK_CAPITAL}),
        Case("CapitalAWithCapsLockHeld", {KeyDown(0x41)}, Framed(Press(0x41), false, false),
             {VK_CAPITAL}),
        Case("DeleteIsBackspaceWithCtrl", {KeyDown(0x7F)}, Framed(Press(0x08), false, true)),
        Case("LockKeysAreIgnored",
             {KeyDown(0xFFE5), KeyUp(0xFFE5), KeyDown(0xFF14), KeyUp(0xFF14), KeyDown(0xFF7F),
              KeyUp(0xFF7F)},
             {}),
        Case("ReturnIsOneKeyWithoutModifiers", {KeyDown(0xFF0D), KeyUp(0xFF0D)},
             {Press(0x0D), Release(0x0D)}),
        Case("SpaceComesFromTheSpecialTable", {KeyDown(0x20)}, {Press(0x20)}),
        Case("SpecialTableEnds", {KeyDown(0xFE51), KeyDown(0xFFB9), KeyDown(0xFFD5)},
             {Press(0xB4), Press(0x69), Press(0x87)}),
        Case("Latin1LetterAndMetaHaveNoEntry",
             {KeyDown(0x00E9), KeyUp(0x00E9), KeyDown(0xFFE7), KeyUp(0xFFE7)},
             {}),
        Case("OnlyTheLowByteCounts", {KeyDown(0x0141)}, Framed(Press(0x41), true, false)),
        Case("ShiftHeldByTheViewerIsRestoredDown",
             {KeyDown(0xFFE1), KeyDown(0x41), KeyUp(0xFFE1)},
             {Press(0xA0), Press(VK_SHIFT), Release(VK_CONTROL), Release(VK_MENU), Press(0x41),
              Press(VK_SHIFT), Release(VK_CONTROL), Release(VK_MENU), Release(0xA0)}),
        Case("CtrlHeldByTheViewerIsLeftAlone",
             {KeyDown(0xFFE3), KeyDown(0x61), KeyUp(0xFFE3)},
             {Press(0xA2), Release(VK_SHIFT), Release(VK_MENU), Press(0x41), Release(VK_SHIFT),
              Press(VK_CONTROL), Release(VK_MENU), Release(0xA2)}),
        Case("PointerScaling", {Pointer(0, 239, 319), Pointer(0, 0, 0)},
             {Mouse(0x8000, 65247, 65076), Mouse(0x8000, 0, 0)}),
        Case("MovesWithoutButtons", {Pointer(0, 10, 20), Pointer(0, 11, 21)},
             {Mouse(0x8000, 2730, 4080), Mouse(0x8000, 3003, 4284)}),
        Case("LeftPressThenRelease", {Pointer(1, 1, 1), Pointer(0, 1, 1)},
             {Mouse(0x8002, 273, 204), Mouse(0x8010, 273, 204), Mouse(0x8004, 273, 204),
              Mouse(0x8014, 273, 204)}),
        Case("HeldButtonMoves", {Pointer(1, 0, 0), Pointer(1, 2, 0)},
             {Mouse(0x8002, 0, 0), Mouse(0x8010, 0, 0), Mouse(0x8000, 546, 0)}),
        Case("RightPressAlone", {Pointer(4, 0, 0)}, {Mouse(0x8004, 0, 0), Mouse(0x800C, 0, 0)}),
        Case("BothButtons", {Pointer(5, 0, 0)}, {Mouse(0x8002, 0, 0), Mouse(0x8008, 0, 0)}),
        Case("MiddleButtonChangesTheMaskOnly", {Pointer(2, 0, 0), Pointer(0, 0, 0)},
             {Mouse(0x8004, 0, 0), Mouse(0x8014, 0, 0), Mouse(0x8004, 0, 0), Mouse(0x8014, 0, 0)}),
        Case("ZeroWidthDropsEvents", {Pointer(0, 5, 5), Pointer(1, 5, 5)}, {}, {}, 0, 320),
        Case("ZeroHeightDropsEvents", {Pointer(1, 5, 5)}, {}, {}, 240, 0),
        Case("NegativeSizeDropsEvents", {Pointer(1, 5, 5)}, {}, {}, -240, 320),
        Case("OnePixelScreenDoesNotOverflow",
             {Pointer(0, 65535, 1), Pointer(0, 32769, 0), Pointer(0, 32768, 0)},
             {Mouse(0x8000, INT32_MAX, 65535), Mouse(0x8000, INT32_MAX, 0),
              Mouse(0x8000, 2147450880, 0)},
             {}, 1, 1),
    };
}

void PrintTo(const InjectionCase& injectionCase, std::ostream* out) { *out << injectionCase.name; }

class InjectionTable : public testing::TestWithParam<InjectionCase> {};

TEST_P(InjectionTable, SendsExactlyTheExpectedEvents) {
    const InjectionCase& testCase = GetParam();
    platform::VirtualInput input;
    for (std::uint8_t key : testCase.heldKeys) input.HoldKey(key, true);
    std::mutex inputLock;
    KeyInjector injector(input, inputLock);
    std::uint8_t lastButtonMask = 0;
    for (const Step& step : testCase.steps) {
        if (step.pointer)
            InjectPointer(input, step.mask, step.x, step.y, testCase.width, testCase.height,
                          lastButtonMask);
        else
            injector.InjectKey(step.keysym, step.down);
    }
    EXPECT_EQ(input.Events(), testCase.expected);
}

INSTANTIATE_TEST_SUITE_P(Recorder, InjectionTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<InjectionCase>& param) {
                             return param.param.name;
                         });

TEST(CharacterTable, CoversPrintableAsciiAndNothingElse) {
    struct Entry {
        std::uint32_t keysym;
        std::optional<CharacterKey> key;
    };
    const Entry entries[] = {
        {0x1F, std::nullopt},
        {'!', CharacterKey{0x31, kModifierShift}},
        {'"', CharacterKey{0xDE, kModifierShift}},
        {'\'', CharacterKey{0xDE, 0}},
        {'0', CharacterKey{0x30, 0}},
        {'9', CharacterKey{0x39, 0}},
        {'@', CharacterKey{0x32, kModifierShift}},
        {'Z', CharacterKey{0x5A, kModifierShift}},
        {'\\', CharacterKey{0xDC, 0}},
        {'_', CharacterKey{0xBD, kModifierShift}},
        {'`', CharacterKey{0xC0, 0}},
        {'z', CharacterKey{0x5A, 0}},
        {'|', CharacterKey{0xDC, kModifierShift}},
        {'~', CharacterKey{0xC0, kModifierShift}},
        {0x7F, CharacterKey{0x08, kModifierCtrl}},
        {0x80, std::nullopt},
        {0xFF, std::nullopt},
        {0x12345661, CharacterKey{0x41, 0}},
    };
    for (const Entry& entry : entries)
        EXPECT_EQ(LookupCharacterKey(entry.keysym), entry.key)
            << "keysym 0x" << std::hex << entry.keysym;
}

// What a desktop backend is handed of the middle button and the wheel: after the two button
// calls of each change, exactly the bits of those buttons that went down and came up.
class OtherButtonsRecorder final : public platform::Input {
public:
    void KeyboardEvent(std::uint8_t, std::uint8_t, std::uint32_t) override {}
    std::uint32_t MapVirtualKey(std::uint32_t, std::uint32_t) override { return 0; }
    std::int16_t GetAsyncKeyState(int) override { return 0; }
    void MouseEvent(std::uint32_t flags, std::int32_t, std::int32_t) override {
        calls.push_back("mouse " + std::to_string(flags));
    }
    void OtherButtons(std::uint8_t pressed, std::uint8_t released) override {
        calls.push_back("other +" + std::to_string(pressed) + " -" + std::to_string(released));
    }
    std::vector<std::string> calls;
};

TEST(OtherButtons, FollowTheTwoButtonCallsOfEachChange) {
    OtherButtonsRecorder input;
    std::uint8_t lastButtonMask = 0;
    for (std::uint8_t mask : {0x03, 0x0B, 0x01, 0xFF, 0x80})
        InjectPointer(input, mask, 1, 1, 240, 320, lastButtonMask);
    EXPECT_EQ(input.calls, (std::vector<std::string>{
                               "mouse 32770", "mouse 32784", "other +2 -0",     // middle down
                               "mouse 32770", "mouse 32784", "other +8 -0",     // wheel up
                               "mouse 32770", "mouse 32784", "other +0 -10",    // both up
                               "mouse 32770", "mouse 32776", "other +122 -0",   // all of them
                               "mouse 32772", "mouse 32788", "other +0 -122"})); // bit 7 alone
}

}  // namespace
}  // namespace tessmirel
