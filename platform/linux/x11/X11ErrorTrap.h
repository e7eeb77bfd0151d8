#pragma once

#include <X11/Xlib.h>

namespace tessmirel::platform {

// Catches the X protocol errors that calls on one display make on this thread while the trap
// lives, instead of letting Xlib's default handler end the process. Errors of other displays or
// threads go on to the handler that was installed before. Call Sync() before asking Failed()
// when the calls had no reply to wait for.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    void Sync();
    bool Failed() const { return failed_; }

private:
    friend int TrapError(Display* display, XErrorEvent* event);

    Display* display_;
    bool failed_ = false;
    X11ErrorTrap* outer_;
};

}  // namespace tessmirel::platform
