#include "platform/linux/wayland/WaylandInput.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/AbsolutePointer.h"
#include "platform/VirtualKeys.h"
#include "platform/linux/uinput/UinputKeyCodes.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandKeymap.h"

namespace tessmirel::platform {

namespace {

// A wheel notch as wl_pointer reports one: 15 units of scroll distance, one discrete step.
constexpr int kWheelStep = 15;

std::uint32_t Milliseconds() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// The keymap handed over as the compositor wants it: a file it maps, holding the text and its
// terminating zero.
bool SendKeymap(zwp_virtual_keyboard_v1& keyboard, const std::string& text, std::string& error) {
    Descriptor file{memfd_create("tessmirel-keymap", MFD_CLOEXEC)};
    const std::size_t size = text.size() + 1;
    if (file.fd < 0 || write(file.fd, text.c_str(), size) != static_cast<ssize_t>(size)) {
        error = std::string("cannot write the keymap for the compositor: ") + std::strerror(errno);
        return false;
    }
    // The request sends a duplicate of the descriptor; this one is closed on return.
    zwp_virtual_keyboard_v1_keymap(&keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.fd,
                                   static_cast<std::uint32_t>(size));
    return true;
}

}  // namespace

struct WaylandInput::Seat {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandKeymap> keymap;
    WaylandProxy<zwp_virtual_keyboard_v1> keyboard;
    WaylandProxy<zwlr_virtual_pointer_v1> pointer;
    std::string outputName;
    int width = 0;
    int height = 0;

    ~Seat() {
        // The devices go away on the compositor's side before the connection closes.
        pointer.reset();
        keyboard.reset();
        if (connection) wl_display_flush(connection->Display());
    }
};

WaylandInput::WaylandInput(std::unique_ptr<Seat> seat) : seat_(std::move(seat)) {}

WaylandInput::~WaylandInput() = default;

std::unique_ptr<WaylandInput> WaylandInput::Open(const std::string& outputName,
                                                 std::string& error) {
    auto seat = std::make_unique<Seat>();
    seat->connection = WaylandConnection::Open({}, error);
    if (!seat->connection) return nullptr;
    WaylandConnection& connection = *seat->connection;
    const std::string where = "the Wayland compositor \"" + connection.DisplayName() + "\"";
    if (connection.Seat() == nullptr) {
        error = where + " has no seat for input";
        return nullptr;
    }
    if (connection.VirtualKeyboards() == nullptr) {
        error = where + " offers no virtual keyboard (zwp_virtual_keyboard_manager_v1)";
        return nullptr;
    }
    if (connection.VirtualPointers() == nullptr) {
        error = where + " offers no virtual pointer (zwlr_virtual_pointer_manager_v1)";
        return nullptr;
    }
    const WaylandOutput* output = connection.FindOutput(outputName);
    if (output == nullptr || output->width <= 0 || output->height <= 0) {
        error = where + (outputName.empty() ? std::string(" has no output")
                                            : " has no output \"" + outputName + "\"") +
                " for the pointer (outputs: " + connection.OutputNames() + ")";
        return nullptr;
    }
    seat->outputName = output->name;
    // A turned output spans the layout with its sides swapped.
    const bool turned = (output->transform & 1) != 0;
    seat->width = turned ? output->height : output->width;
    seat->height = turned ? output->width : output->height;

    seat->keymap = WaylandKeymap::Create(error);
    if (!seat->keymap) return nullptr;
    seat->keyboard.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        connection.VirtualKeyboards(), connection.Seat()));
    if (!seat->keyboard || !SendKeymap(*seat->keyboard, seat->keymap->Text(), error))
        return nullptr;
    // Bound to the output, absolute motion spans that output alone, wherever it sits in the
    // layout; an older compositor spans the whole layout, which is the output when it is alone.
    if (connection.VirtualPointerVersion() >= 2) {
        seat->pointer.reset(zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
            connection.VirtualPointers(), connection.Seat(), output->output.get()));
    } else {
        seat->pointer.reset(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(
            connection.VirtualPointers(), connection.Seat()));
    }
    // The round trip makes any refusal (an unauthorised client) show here, not at the first key.
    if (!seat->pointer || !connection.Roundtrip()) {
        error = where + " refused the virtual keyboard or pointer: " + connection.FailureText();
        return nullptr;
    }
    return std::unique_ptr<WaylandInput>(new WaylandInput(std::move(seat)));
}

const std::string& WaylandInput::OutputName() const { return seat_->outputName; }
int WaylandInput::OutputWidth() const { return seat_->width; }
int WaylandInput::OutputHeight() const { return seat_->height; }
const std::string& WaylandInput::DisplayName() const { return seat_->connection->DisplayName(); }

void WaylandInput::Flush() { seat_->connection->Dispatch(0); }

void WaylandInput::KeyboardEvent(std::uint8_t virtualKey, std::uint8_t, std::uint32_t flags) {
    const bool down = (flags & KEYEVENTF_KEYUP) == 0;
    std::lock_guard<std::mutex> hold(eventsLock_);
    // The table follows what the keyboard was asked for, also for a key the keymap lacks, so
    // that the state query answers as the injector expects.
    pressed_.Set(virtualKey, down);
    const std::uint16_t key = LinuxKeyOfVirtualKey(virtualKey);
    if (key == 0 || !seat_->keymap->HasKey(key)) return;
    zwp_virtual_keyboard_v1_key(seat_->keyboard.get(), Milliseconds(), key,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                     : WL_KEYBOARD_KEY_STATE_RELEASED);
    WaylandKeymap::Modifiers modifiers;
    if (seat_->keymap->UpdateKey(key, down, modifiers)) {
        zwp_virtual_keyboard_v1_modifiers(seat_->keyboard.get(), modifiers.depressed,
                                          modifiers.latched, modifiers.locked, modifiers.group);
    }
    Flush();
}

std::uint32_t WaylandInput::MapVirtualKey(std::uint32_t code, std::uint32_t mapType) {
    if (mapType != MAPVK_VK_TO_VSC || code > 0xFF) return 0;
    return kVirtualKeyScanCodes[code];
}

std::int16_t WaylandInput::GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 0xFF) return 0;
    std::lock_guard<std::mutex> hold(eventsLock_);
    const bool down = pressed_.IsDown(static_cast<std::uint8_t>(virtualKey));
    return down ? static_cast<std::int16_t>(-0x8000) : 0;
}

void WaylandInput::MouseEvent(std::uint32_t flags, std::int32_t x, std::int32_t y) {
    std::lock_guard<std::mutex> hold(eventsLock_);
    zwlr_virtual_pointer_v1* pointer = seat_->pointer.get();
    const std::uint32_t time = Milliseconds();
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        const auto width = static_cast<std::uint32_t>(seat_->width);
        const auto height = static_cast<std::uint32_t>(seat_->height);
        zwlr_virtual_pointer_v1_motion_absolute(
            pointer, time, static_cast<std::uint32_t>(PixelOfAbsolute(x, seat_->width)),
            static_cast<std::uint32_t>(PixelOfAbsolute(y, seat_->height)), width, height);
    } else if (x != 0 || y != 0) {
        zwlr_virtual_pointer_v1_motion(pointer, time, wl_fixed_from_int(x), wl_fixed_from_int(y));
    }
    auto button = [&](std::uint32_t code, bool pressed) {
        zwlr_virtual_pointer_v1_button(pointer, time, code,
                                       pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                               : WL_POINTER_BUTTON_STATE_RELEASED);
    };
    if (flags & MOUSEEVENTF_LEFTDOWN) button(BTN_LEFT, true);
    if (flags & MOUSEEVENTF_LEFTUP) button(BTN_LEFT, false);
    if (flags & MOUSEEVENTF_RIGHTDOWN) button(BTN_RIGHT, true);
    if (flags & MOUSEEVENTF_RIGHTUP) button(BTN_RIGHT, false);
    zwlr_virtual_pointer_v1_frame(pointer);
    Flush();
}

void WaylandInput::OtherButtons(std::uint8_t pressed, std::uint8_t released) {
    std::lock_guard<std::mutex> hold(eventsLock_);
    zwlr_virtual_pointer_v1* pointer = seat_->pointer.get();
    const std::uint32_t time = Milliseconds();
    if ((pressed | released) & RFB_BUTTON_MIDDLE) {
        zwlr_virtual_pointer_v1_button(pointer, time, BTN_MIDDLE,
                                       (pressed & RFB_BUTTON_MIDDLE)
                                           ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
    }
    // A viewer sends one press and release of a wheel button per notch; the press is the notch,
    // one frame of its own. Down and right are positive on a Wayland axis.
    struct Notch {
        std::uint8_t button;
        std::uint32_t axis;
        int direction;
    };
    constexpr Notch kNotches[] = {
        {RFB_WHEEL_UP, WL_POINTER_AXIS_VERTICAL_SCROLL, -1},
        {RFB_WHEEL_DOWN, WL_POINTER_AXIS_VERTICAL_SCROLL, 1},
        {RFB_WHEEL_LEFT, WL_POINTER_AXIS_HORIZONTAL_SCROLL, -1},
        {RFB_WHEEL_RIGHT, WL_POINTER_AXIS_HORIZONTAL_SCROLL, 1},
    };
    for (const Notch& notch : kNotches) {
        if ((pressed & notch.button) == 0) continue;
        zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(pointer, time, notch.axis,
                                              wl_fixed_from_int(kWheelStep * notch.direction),
                                              notch.direction);
        zwlr_virtual_pointer_v1_frame(pointer);
    }
    Flush();
}

}  // namespace tessmirel::platform
