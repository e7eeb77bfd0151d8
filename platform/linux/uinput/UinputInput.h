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
// axes count the pixels of the screen it was opened for (PointerAxisRangeFor), and an absolute
// mouse event (0..65535 across the screen) arrives as the pixel it was scaled from.
// The kernel cannot be asked what its virtual keyboard holds, so the key state is the table of
// what this backend pressed. Events from several reader threads are serialised by eventsLock_.
class UinputInput final : public Input {
public:
    static constexpr const char* kDefaultPath = "/dev/uinput";

    // The devices for a screen of screenWidth x screenHeight pixels. Null, with `error` filled,
    // when the size is not a screen's, or `path` does not open or refuses the devices.
    static std::unique_ptr<UinputInput> Open(const std::string& path, std::int32_t screenWidth,
                                             std::int32_t screenHeight, std::string& error);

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
    UinputInput(std::unique_ptr<UinputDevice> keyboard, std::unique_ptr<UinputDevice> pointer,
                std::int32_t screenWidth, std::int32_t screenHeight)
        : keyboard_(std::move(keyboard)),
          pointer_(std::move(pointer)),
          screenWidth_(screenWidth),
          screenHeight_(screenHeight) {}

    std::mutex eventsLock_;
    std::unique_ptr<UinputDevice> keyboard_;
    std::unique_ptr<UinputDevice> pointer_;
    KeyStateTable pressed_;
    const std::int32_t screenWidth_;
    const std::int32_t screenHeight_;
};

}  // namespace tessmirel::platform
