#include "platform/linux/uinput/UinputInput.h"

#include <linux/input-event-codes.h>

#include <algorithm>

#include <string>

#include "platform/ScanCodes.h"
#include "platform/VirtualKeys.h"
#include "platform/linux/uinput/UinputKeyCodes.h"
#include "platform/linux/uinput/UinputPointerAxes.h"

namespace tessmirel::platform {

std::unique_ptr<UinputInput> UinputInput::Open(const std::string& path, std::int32_t screenWidth,
                                               std::int32_t screenHeight, std::string& error) {
    if (screenWidth <= 0 || screenHeight <= 0) {
        error = "no screen size for the pointer (" + std::to_string(screenWidth) + "x" +
                std::to_string(screenHeight) + ")";
        return nullptr;
    }
    UinputDevice::Description keyboard;
    keyboard.name = "Tessmirel keyboard";
    // The keys of virtual keys and every key a viewer may name by its position.
    keyboard.keys = AllLinuxKeysOfVirtualKeys();
    for (std::uint16_t key : AllEvdevKeysOfScanCodes())
        if (std::find(keyboard.keys.begin(), keyboard.keys.end(), key) == keyboard.keys.end()) keyboard.keys.push_back(key);
    UinputDevice::Description pointer;
    pointer.name = "Tessmirel pointer";
    pointer.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
    pointer.screenWidth = screenWidth;
    pointer.screenHeight = screenHeight;
    pointer.wheel = true;
    std::unique_ptr<UinputDevice> keyboardDevice = UinputDevice::Create(path, keyboard, error);
    if (!keyboardDevice) return nullptr;
    std::unique_ptr<UinputDevice> pointerDevice = UinputDevice::Create(path, pointer, error);
    if (!pointerDevice) return nullptr;
    return std::unique_ptr<UinputInput>(
        new UinputInput(std::move(keyboardDevice), std::move(pointerDevice), screenWidth,
                        screenHeight));
}

void UinputInput::KeyboardEvent(std::uint8_t virtualKey, std::uint8_t, std::uint32_t flags) {
    const bool down = (flags & KEYEVENTF_KEYUP) == 0;
    std::lock_guard<std::mutex> hold(eventsLock_);
    // The table follows what the device was asked for, also for a key without a Linux code,
    // so that the state query answers as the injector expects.
    pressed_.Set(virtualKey, down);
    const std::uint16_t key = LinuxKeyOfVirtualKey(virtualKey);
    if (key == 0) return;
    keyboard_->Emit(EV_KEY, key, down ? 1 : 0);
    keyboard_->Sync();
}

bool UinputInput::KeyByPosition(std::uint16_t evdevKey, bool down) {
    std::lock_guard<std::mutex> hold(eventsLock_);
    keyboard_->Emit(EV_KEY, evdevKey, down ? 1 : 0);
    keyboard_->Sync();
    return true;
}

std::uint32_t UinputInput::MapVirtualKey(std::uint32_t code, std::uint32_t mapType) {
    if (mapType != MAPVK_VK_TO_VSC || code > 0xFF) return 0;
    return kVirtualKeyScanCodes[code];
}

std::int16_t UinputInput::GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 0xFF) return 0;
    std::lock_guard<std::mutex> hold(eventsLock_);
    const bool down = pressed_.IsDown(static_cast<std::uint8_t>(virtualKey));
    return down ? static_cast<std::int16_t>(-0x8000) : 0;
}

void UinputInput::MouseEvent(std::uint32_t flags, std::int32_t x, std::int32_t y) {
    std::lock_guard<std::mutex> hold(eventsLock_);
    // An absolute device cannot move by a distance; such a move is left out.
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        pointer_->Emit(EV_ABS, ABS_X, PointerAxisValue(x, screenWidth_));
        pointer_->Emit(EV_ABS, ABS_Y, PointerAxisValue(y, screenHeight_));
    }
    if (flags & MOUSEEVENTF_LEFTDOWN) pointer_->Emit(EV_KEY, BTN_LEFT, 1);
    if (flags & MOUSEEVENTF_LEFTUP) pointer_->Emit(EV_KEY, BTN_LEFT, 0);
    if (flags & MOUSEEVENTF_RIGHTDOWN) pointer_->Emit(EV_KEY, BTN_RIGHT, 1);
    if (flags & MOUSEEVENTF_RIGHTUP) pointer_->Emit(EV_KEY, BTN_RIGHT, 0);
    pointer_->Sync();
}

void UinputInput::OtherButtons(std::uint8_t pressed, std::uint8_t released) {
    std::lock_guard<std::mutex> hold(eventsLock_);
    if (pressed & RFB_BUTTON_MIDDLE) pointer_->Emit(EV_KEY, BTN_MIDDLE, 1);
    if (released & RFB_BUTTON_MIDDLE) pointer_->Emit(EV_KEY, BTN_MIDDLE, 0);
    // A viewer sends one press and release of a wheel button per notch; the press is the notch.
    // Wheel up and right are positive in evdev.
    if (pressed & RFB_WHEEL_UP) pointer_->Emit(EV_REL, REL_WHEEL, 1);
    if (pressed & RFB_WHEEL_DOWN) pointer_->Emit(EV_REL, REL_WHEEL, -1);
    if (pressed & RFB_WHEEL_LEFT) pointer_->Emit(EV_REL, REL_HWHEEL, -1);
    if (pressed & RFB_WHEEL_RIGHT) pointer_->Emit(EV_REL, REL_HWHEEL, 1);
    pointer_->Sync();
}

}  // namespace tessmirel::platform
