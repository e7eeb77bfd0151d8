#include "tests/input/XEventWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <thread>

namespace tessmirel::test {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the display's connection to have something to read, up to the deadline.
bool WaitReadable(Display* display, Clock::time_point deadline) {
    if (XPending(display) > 0) return true;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd wait{ConnectionNumber(display), POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left));
    return XPending(display) > 0;
}

}  // namespace

struct XEventWindow::Client {
    Display* display = nullptr;
    Window window = 0;
    ~Client() {
        if (!display) return;
        if (window) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

XEventWindow::XEventWindow() = default;
XEventWindow::~XEventWindow() = default;

bool XEventWindow::Open(const std::string& displayName, std::string& why,
                        int timeoutMilliseconds) {
    client_ = std::make_unique<Client>();
    client_->display = XOpenDisplay(displayName.c_str());
    if (!client_->display) {
        why = "cannot open " + displayName;
        return false;
    }
    Display* display = client_->display;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask;
    client_->window = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                    DisplayWidth(display, screen), DisplayHeight(display, screen),
                                    0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, client_->window);
    XFlush(display);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        if (!WaitReadable(display, deadline)) {
            why = "the window was never mapped";
            return false;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.window == client_->window) break;
    }
    XSetInputFocus(display, client_->window, RevertToParent, CurrentTime);
    XSync(display, False);
    return true;
}

std::vector<SeenPress> XEventWindow::WaitForPresses(std::size_t count, int timeoutMilliseconds) {
    Display* display = client_->display;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (seen_.size() < count && WaitReadable(display, deadline)) {
        XEvent event;
        XNextEvent(display, &event);
        SeenPress press;
        if (event.type == KeyPress) {
            char text[16] = {};
            KeySym keysym = 0;
            int length = XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
            press.kind = SeenPress::Kind::Key;
            // Modifiers type nothing; only what typed a character counts.
            if (length <= 0) continue;
            press.text.assign(text, static_cast<std::size_t>(length));
        } else if (event.type == ButtonPress) {
            press.kind = SeenPress::Kind::Button;
            press.button = event.xbutton.button;
            press.x = event.xbutton.x_root;
            press.y = event.xbutton.y_root;
        } else {
            continue;
        }
        seen_.push_back(press);
    }
    return seen_;
}

std::string XEventWindow::TypedText(const std::vector<SeenPress>& presses) {
    std::string text;
    for (const SeenPress& press : presses)
        if (press.kind == SeenPress::Kind::Key) text += press.text;
    return text;
}

bool XEventWindow::QueryPointer(int& x, int& y) {
    Display* display = client_->display;
    Window root = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned mask = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX,
                         &windowY, &mask) == True;
}

bool XEventWindow::WaitForPointer(int x, int y, int& seenX, int& seenY, int timeoutMilliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        if (!QueryPointer(seenX, seenY)) return false;
        if (seenX == x && seenY == y) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace tessmirel::test
