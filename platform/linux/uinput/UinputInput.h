#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Input.h"
#include "platform/KeyStateTable.h"
#include "platform/linux/uinput/UinputDevice.h"

namespace tessmirel::platform {

// A keyboard and an absolute pointer created through uinput, for a device whose screen is a
// frame buffer and whose programs read evdev. Virtual keys become Linux key codes; the pointer's
// axes run 0..65535 like the absolute mouse events themselves, so coordinates pass unscaled.
// The kernel cannot be asked what its virtual keyboard holds, so the key state is the table of
// what this backend pressed. Events from several reader threads are serialised by eventsLock_.
class UinputInput final : public Input {
public:
    static constexpr const char* kDefaultPath = "/dev/uinput";

    // Null, with `error` filled, when `path` does not open or refuses the devices.
    static std::unique_ptr<UinputInput> Open(const std::string& path, std::string& error);

    void KeyboardEvent(std::uint8_t virtualKey, std::uint8_t scanCode,
                       std::uint32_t flags) override;
    std::uint32_t MapVirtualKey(std::uint32_t code, std::uint32_t mapType) override;
    std::int16_t GetAsyncKeyState(int virtualKey) override;
    void MouseEvent(std::uint32_t flags, std::int32_t x, std::int32_t y) override;
    // The middle button is BTN_MIDDLE; a notch of the wheel is one step of REL_WHEEL (up, down)
    // or REL_HWHEEL (left, right).
    void OtherButtons(std::uint8_t pressed, std::uint8_t released) override;
    bool KeyByPosition(std::uint16_t evdevKey, bool down) override;

    // The kernel's names of the two devices, for finding their event nodes.
    std::string KeyboardSystemName() const { return keyboard_->SystemName(); }
    std::string PointerSystemName() const { return pointer_->SystemName(); }

private:
    UinputInput(std::unique_ptr<UinputDevice> keyboard, std::unique_ptr<UinputDevice> pointer)
        : keyboard_(std::move(keyboard)), pointer_(std::move(pointer)) {}

    std::mutex eventsLock_;
    std::unique_ptr<UinputDevice> keyboard_;
    std::unique_ptr<UinputDevice> pointer_;
    KeyStateTable pressed_;
};

}  // namespace tessmirel::platform
