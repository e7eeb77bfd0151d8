#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/KeyStateTable.h"
#include "platform/virtual/VirtualDevice.h"

namespace tessmirel::platform {

// One keyboard or mouse event as the virtual input backend received it.
struct RecordedInput {
    enum class Kind { Key, Mouse };
    Kind kind = Kind::Key;
    std::uint32_t flags = 0;
    std::uint8_t virtualKey = 0;  // keys only
    std::uint8_t scanCode = 0;    // keys only
    std::int32_t x = 0;           // mouse only
    std::int32_t y = 0;           // mouse only

    static RecordedInput Key(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags);
    static RecordedInput Mouse(std::uint32_t flags, std::int32_t x, std::int32_t y);
    bool operator==(const RecordedInput&) const = default;
};

// A readable form for test failures, such as "key vk=0x41 scan=0x1E flags=0x0".
std::string Describe(const RecordedInput& event);

// The virtual device's keyboard and mouse: records every event in order and makes the built-in
// desktop react to them. Typed characters follow the United States layout and the recorder's own
// Shift state; the pointer follows absolute moves and shows the buttons. Thread-safe: several
// reader threads inject at once while a test reads the record.
class VirtualInput final : public Input {
public:
    // A recorder with no desktop to drive (for a screen that is not the virtual device's).
    VirtualInput() = default;
    // The device is borrowed and must outlive the recorder.
    explicit VirtualInput(VirtualDevice& device) : device_(&device) {}

    void KeyboardEvent(std::uint8_t virtualKey, std::uint8_t scanCode,
                       std::uint32_t flags) override;
    // Map type MAPVK_VK_TO_VSC answers from the set 1 scan code table; other types answer 0.
    std::uint32_t MapVirtualKey(std::uint32_t code, std::uint32_t mapType) override;
    // 0x8000 while the key is pressed by an event or held through HoldKey(), else 0.
    std::int16_t GetAsyncKeyState(int virtualKey) override;
    void MouseEvent(std::uint32_t flags, std::int32_t x, std::int32_t y) override;

    // Holds a key down as the device's own user would (Caps Lock, say); it sends no event.
    void HoldKey(std::uint8_t virtualKey, bool held);

    std::vector<RecordedInput> Events() const;
    std::size_t EventCount() const;
    void ClearEvents();

    // Keys pressed by position (KeyByPosition), recorded apart from the events above; the
    // desktop does not react to them.
    struct PositionKey {
        std::uint16_t evdevKey = 0;
        bool down = false;
        bool operator==(const PositionKey&) const = default;
    };
    bool KeyByPosition(std::uint16_t evdevKey, bool down) override;
    std::vector<PositionKey> PositionKeys() const;

private:
    void TypeFromKey(std::uint8_t virtualKey);
    void MovePointerTo(std::uint32_t flags, std::int32_t x, std::int32_t y);
    void PressButtons(std::uint32_t flags);

    VirtualDevice* device_ = nullptr;  // borrowed; null when detached
    mutable std::mutex eventsLock_;    // guards everything below; taken before the device's lock
    std::vector<RecordedInput> events_;
    std::vector<PositionKey> positionKeys_;
    KeyStateTable pressed_;
    KeyStateTable held_;
    int pointerX_ = 0;
    int pointerY_ = 0;
    bool leftButton_ = false;
    bool rightButton_ = false;
};

}  // namespace tessmirel::platform
