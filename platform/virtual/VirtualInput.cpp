#include "platform/virtual/VirtualInput.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/AbsolutePointer.h"
#include "platform/VirtualKeys.h"

namespace tessmirel::platform {

namespace {

struct TypedPair {
    std::uint8_t virtualKey;
    char plain;
    char shifted;
};

// The punctuation keys of the United States layout, without and with Shift.
constexpr TypedPair kPunctuation[] = {
    {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
    {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},    {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'},      {VK_OEM_7, '\'', '"'},   {VK_MULTIPLY, '*', '*'},
    {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},
    {VK_DIVIDE, '/', '/'},     {VK_SPACE, ' ', ' '},
};

// The character a key types on a United States keyboard, if it types one.
std::optional<char> TypedCharacter(std::uint8_t virtualKey, bool shift) {
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<char>(shift ? virtualKey : virtualKey - 'A' + 'a');
    if (virtualKey >= '0' && virtualKey <= '9')
        return shift ? ")!@#$%^&*("[virtualKey - '0'] : static_cast<char>(virtualKey);
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9)
        return static_cast<char>('0' + (virtualKey - VK_NUMPAD0));
    for (const TypedPair& pair : kPunctuation)
        if (pair.virtualKey == virtualKey) return shift ? pair.shifted : pair.plain;
    return std::nullopt;
}

int MoveWithin(int position, std::int32_t delta, int size) {
    const std::int64_t moved = static_cast<std::int64_t>(position) + delta;
    return static_cast<int>(std::clamp<std::int64_t>(moved, 0, std::max(0, size - 1)));
}

}  // namespace

RecordedInput RecordedInput::Key(std::uint8_t virtualKey, std::uint8_t scanCode,
                                 std::uint32_t flags) {
    RecordedInput event;
    event.kind = Kind::Key;
    event.virtualKey = virtualKey;
    event.scanCode = scanCode;
    event.flags = flags;
    return event;
}

RecordedInput RecordedInput::Mouse(std::uint32_t flags, std::int32_t x, std::int32_t y) {
    RecordedInput event;
    event.kind = Kind::Mouse;
    event.flags = flags;
    event.x = x;
    event.y = y;
    return event;
}

std::string Describe(const RecordedInput& event) {
    char text[80];
    if (event.kind == RecordedInput::Kind::Key)
        std::snprintf(text, sizeof text, "key vk=0x%02X scan=0x%02X flags=0x%X",
                      static_cast<unsigned>(event.virtualKey),
                      static_cast<unsigned>(event.scanCode), static_cast<unsigned>(event.flags));
    else
        std::snprintf(text, sizeof text, "mouse flags=0x%X x=%d y=%d",
                      static_cast<unsigned>(event.flags), static_cast<int>(event.x),
                      static_cast<int>(event.y));
    return text;
}

void VirtualInput::KeyboardEvent(std::uint8_t virtualKey, std::uint8_t scanCode,
                                 std::uint32_t flags) {
    const bool down = (flags & KEYEVENTF_KEYUP) == 0;
    std::lock_guard<std::mutex> hold(eventsLock_);
    events_.push_back(RecordedInput::Key(virtualKey, scanCode, flags));
    pressed_.Set(virtualKey, down);
    if (down) TypeFromKey(virtualKey);
}

void VirtualInput::TypeFromKey(std::uint8_t virtualKey) {
    if (!device_) return;
    if (virtualKey == VK_BACK) {
        device_->EraseTypedCharacter();
        return;
    }
    // A key pressed with Ctrl or Alt is a command, not a character.
    auto isDown = [this](std::uint8_t key) { return pressed_.IsDown(key) || held_.IsDown(key); };
    if (isDown(VK_CONTROL) || isDown(VK_MENU)) return;
    if (std::optional<char> character = TypedCharacter(virtualKey, isDown(VK_SHIFT)))
        device_->AppendTypedCharacter(*character);
}

std::uint32_t VirtualInput::MapVirtualKey(std::uint32_t code, std::uint32_t mapType) {
    if (mapType != MAPVK_VK_TO_VSC || code > 0xFF) return 0;
    return kVirtualKeyScanCodes[code];
}

std::int16_t VirtualInput::GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 0xFF) return 0;
    const auto key = static_cast<std::uint8_t>(virtualKey);
    std::lock_guard<std::mutex> hold(eventsLock_);
    const bool down = pressed_.IsDown(key) || held_.IsDown(key);
    return down ? static_cast<std::int16_t>(-0x8000) : 0;
}

void VirtualInput::MouseEvent(std::uint32_t flags, std::int32_t x, std::int32_t y) {
    std::lock_guard<std::mutex> hold(eventsLock_);
    events_.push_back(RecordedInput::Mouse(flags, x, y));
    if (!device_) return;
    MovePointerTo(flags, x, y);
    PressButtons(flags);
}

void VirtualInput::MovePointerTo(std::uint32_t flags, std::int32_t x, std::int32_t y) {
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        pointerX_ = PixelOfAbsolute(x, device_->Width());
        pointerY_ = PixelOfAbsolute(y, device_->Height());
    } else {
        // A relative move counts in pixels; it stays on the screen.
        pointerX_ = MoveWithin(pointerX_, x, device_->Width());
        pointerY_ = MoveWithin(pointerY_, y, device_->Height());
    }
    device_->MovePointer(pointerX_, pointerY_);
}

void VirtualInput::PressButtons(std::uint32_t flags) {
    constexpr std::uint32_t kButtonFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP |
                                           MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP;
    if ((flags & kButtonFlags) == 0) return;
    if (flags & MOUSEEVENTF_LEFTDOWN) leftButton_ = true;
    if (flags & MOUSEEVENTF_LEFTUP) leftButton_ = false;
    if (flags & MOUSEEVENTF_RIGHTDOWN) rightButton_ = true;
    if (flags & MOUSEEVENTF_RIGHTUP) rightButton_ = false;
    device_->SetButtons(leftButton_, rightButton_);
}

void VirtualInput::HoldKey(std::uint8_t virtualKey, bool held) {
    std::lock_guard<std::mutex> hold(eventsLock_);
    held_.Set(virtualKey, held);
}

std::vector<RecordedInput> VirtualInput::Events() const {
    std::lock_guard<std::mutex> hold(eventsLock_);
    return events_;
}

std::size_t VirtualInput::EventCount() const {
    std::lock_guard<std::mutex> hold(eventsLock_);
    return events_.size();
}

void VirtualInput::ClearEvents() {
    std::lock_guard<std::mutex> hold(eventsLock_);
    events_.clear();
}

bool VirtualInput::KeyByPosition(std::uint16_t evdevKey, bool down) {
    std::lock_guard<std::mutex> hold(eventsLock_);
    positionKeys_.push_back(PositionKey{evdevKey, down});
    return true;
}

std::vector<VirtualInput::PositionKey> VirtualInput::PositionKeys() const {
    std::lock_guard<std::mutex> hold(eventsLock_);
    return positionKeys_;
}

}  // namespace tessmirel::platform
