#include "platform/linux/x11/X11ErrorTrap.h"

#include <mutex>

namespace tessmirel::platform {

namespace {

// Xlib keeps one handler per process and calls it on the thread whose call met the error, so
// the handler is installed once and each thread keeps its own innermost trap.
thread_local X11ErrorTrap* currentTrap = nullptr;
XErrorHandler previousHandler = nullptr;
std::once_flag installOnce;

}  // namespace

int TrapError(Display* display, XErrorEvent* event) {
    for (X11ErrorTrap* trap = currentTrap; trap != nullptr; trap = trap->outer_) {
        if (trap->display_ == display) {
            trap->failed_ = true;
            return 0;
        }
    }
    return previousHandler != nullptr ? previousHandler(display, event) : 0;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(currentTrap) {
    std::call_once(installOnce, [] { previousHandler = XSetErrorHandler(TrapError); });
    currentTrap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    // Errors still queued for this display belong to this trap.
    XSync(display_, False);
    currentTrap = outer_;
}

void X11ErrorTrap::Sync() { XSync(display_, False); }

}  // namespace tessmirel::platform
