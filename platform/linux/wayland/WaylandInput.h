#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Input.h"
#include "platform/KeyStateTable.h"

namespace tessmirel::platform {

// The keyboard and pointer of a wlroots compositor's seat, driven through a virtual keyboard
// (zwp_virtual_keyboard_v1, with a United States keymap made here) and a virtual pointer
// (zwlr_virtual_pointer_v1) on a connection of its own (the screen keeps a separate one).
// Several reader threads inject at once; every use of the connection is serialised by
// eventsLock_.
//
// Keys: a virtual key becomes the evdev key the uinput backend would press, sent with the
// modifier state that follows from it. Key state: the table of what this backend pressed (the
// seat cannot be asked). Pointer: absolute coordinates 0..65535 become pixels of the output the
// pointer is bound to, sent as absolute motion with the output's size as extent, so each pixel
// lands on itself; left, middle and right are BTN_LEFT, BTN_MIDDLE and BTN_RIGHT; a notch of
// the wheel is one discrete wheel step on the vertical or horizontal axis.
class WaylandInput final : public Input {
public:
    // Connects to the compositor WAYLAND_DISPLAY names; the pointer spans the output called
    // `outputName` (empty: the first one). Null, with `error` filled, when no compositor
    // answers or it offers no seat, virtual keyboard or virtual pointer.
    static std::unique_ptr<WaylandInput> Open(const std::string& outputName, std::string& error);
    ~WaylandInput() override;
    WaylandInput(const WaylandInput&) = delete;
    WaylandInput& operator=(const WaylandInput&) = delete;

    void KeyboardEvent(std::uint8_t virtualKey, std::uint8_t scanCode,
                       std::uint32_t flags) override;
    std::uint32_t MapVirtualKey(std::uint32_t code, std::uint32_t mapType) override;
    std::int16_t GetAsyncKeyState(int virtualKey) override;
    void MouseEvent(std::uint32_t flags, std::int32_t x, std::int32_t y) override;
    void OtherButtons(std::uint8_t pressed, std::uint8_t released) override;

    // The output the pointer spans, its size in pixels, and the compositor's name.
    const std::string& OutputName() const;
    int OutputWidth() const;
    int OutputHeight() const;
    const std::string& DisplayName() const;

private:
    struct Seat;
    explicit WaylandInput(std::unique_ptr<Seat> seat);
    // Sends what the last event queued and reads whatever the compositor said meanwhile, so
    // that its events never pile up unread.
    void Flush();

    std::mutex eventsLock_;
    std::unique_ptr<Seat> seat_;
    KeyStateTable pressed_;
};

}  // namespace tessmirel::platform
