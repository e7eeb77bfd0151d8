#include "platform/linux/x11/X11DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tessmirel::platform {

namespace {

std::mutex responseLock;  // guards the response while it is set and taken
DisplayLostResponse& Response() {
    static DisplayLostResponse response;
    return response;
}
std::atomic<bool> lost{false};

[[noreturn]] int OnIoError(Display* display) {
    if (lost.exchange(true)) {
        // Another thread is already ending the process; this one must not return into Xlib.
        for (;;) ::pause();
    }
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    const std::string displayName = name != nullptr ? name : "";
    DisplayLostResponse response;
    {
        std::lock_guard<std::mutex> hold(responseLock);
        response = Response();
    }
    if (response)
        response(displayName);
    else
        std::fprintf(stderr, "tessmirel: the connection to the X display %s broke; stopping\n",
                     displayName.c_str());
    std::fflush(stderr);
    // Not exit(): the other threads still run, and the destructors of what they use (the
    // server, the screen) would join or free under them. Everything that matters was done above.
    ::_exit(1);
}

}  // namespace

void SetDisplayLostResponse(DisplayLostResponse response) {
    std::lock_guard<std::mutex> hold(responseLock);
    Response() = std::move(response);
}

void InstallDisplayLossHandler() { XSetIOErrorHandler(OnIoError); }

}  // namespace tessmirel::platform
