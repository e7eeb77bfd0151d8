#include "bench/scale/X11Animator.h"

#include <X11/Xlib.h>

#include <chrono>
#include <memory>

namespace tessmirel::bench {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

X11Animator::~X11Animator() { Stop(); }

bool X11Animator::Start(const std::string& display, int intervalMilliseconds) {
    intervalMilliseconds_ = intervalMilliseconds;
    thread_ = std::thread([this, display] { Paint(display); });
    std::unique_lock<std::mutex> hold(stopLock_);
    changed_.wait(hold, [this] { return opened_ != 0; });
    return opened_ > 0;
}

void X11Animator::Stop() {
    {
        std::lock_guard<std::mutex> hold(stopLock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Every Xlib call for this connection is made on this thread.
void X11Animator::Paint(const std::string& displayName) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(displayName.c_str()));
    {
        std::lock_guard<std::mutex> hold(stopLock_);
        opened_ = display ? 1 : -1;
    }
    changed_.notify_all();
    if (!display) return;
    const int screen = DefaultScreen(display.get());
    const Window root = RootWindow(display.get(), screen);
    const int width = DisplayWidth(display.get(), screen);
    const int height = DisplayHeight(display.get(), screen);
    GC gc = XCreateGC(display.get(), root, 0, nullptr);
    constexpr int kBlock = 128;
    for (unsigned long step = 0;; ++step) {
        XSetForeground(display.get(), gc, (step * 0x010307UL) & 0xFFFFFF);
        const int x = static_cast<int>((step * 13) % static_cast<unsigned long>(width - kBlock));
        const int y = static_cast<int>((step * 7) % static_cast<unsigned long>(height - kBlock));
        XFillRectangle(display.get(), root, gc, x, y, kBlock, kBlock);
        XSync(display.get(), False);
        std::unique_lock<std::mutex> hold(stopLock_);
        if (changed_.wait_for(hold, std::chrono::milliseconds(intervalMilliseconds_), [this] { return stopping_; }))
            break;
    }
    XFreeGC(display.get(), gc);
}

}  // namespace tessmirel::bench
