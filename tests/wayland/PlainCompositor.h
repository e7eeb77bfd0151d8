#pragma once

#include <memory>
#include <string>
#include <thread>

struct wl_display;

namespace tessmirel::test {

// A Wayland compositor of the test's own, in this process (libwayland-server on a thread): it
// offers one output (640x480, "PLAIN-1"), a seat and shared memory, and nothing of wlroots, as
// a compositor without the screen copy and virtual input interfaces (weston, GNOME, KDE) does.
class PlainCompositor {
public:
    PlainCompositor() = default;
    ~PlainCompositor();
    PlainCompositor(const PlainCompositor&) = delete;
    PlainCompositor& operator=(const PlainCompositor&) = delete;

    // Listens on a socket in `directory`; false when it cannot.
    bool Start(const std::string& directory);
    // The socket's path, for WAYLAND_DISPLAY.
    const std::string& Socket() const { return socket_; }

private:
    struct DisplayDestroyer {
        void operator()(wl_display* display) const;
    };

    std::unique_ptr<wl_display, DisplayDestroyer> display_;
    std::string socket_;
    std::thread thread_;
};

}  // namespace tessmirel::test
