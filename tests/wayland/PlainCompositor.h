#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_event_source;
struct wl_resource;

namespace tessmirel::test {

// A Wayland compositor of the test's own, in this process (libwayland-server on a thread): it
// offers one output (640x480, "PLAIN-1"), a seat and shared memory, and nothing of wlroots, as
// a compositor without the screen copy and virtual input interfaces (weston, GNOME, KDE) does.
//
// With a ScreenCopy it also offers wlr-screencopy in a pixel form real compositors here do not
// use (16-bit, rows bottom to top), with content the test controls: every pixel of the row a
// viewer sees as row y holds RowValue(y, generation). A copy with damage completes only after the
// generation changes (or at once for the first), as a compositor's does only after the output
// changes.
class PlainCompositor {
public:
    struct ScreenCopy {
        std::uint32_t format = 0;  // a 16-bit wl_shm format
        bool yInvert = false;
        int width = 64;
        int height = 48;
    };

    PlainCompositor() = default;
    ~PlainCompositor();
    PlainCompositor(const PlainCompositor&) = delete;
    PlainCompositor& operator=(const PlainCompositor&) = delete;

    // Listens on a socket in `directory`; false when it cannot.
    bool Start(const std::string& directory, std::optional<ScreenCopy> screenCopy = std::nullopt);
    // The socket's path, for WAYLAND_DISPLAY.
    const std::string& Socket() const { return socket_; }

    static std::uint16_t RowValue(int row, int generation) {
        return static_cast<std::uint16_t>(0x1234 + row * 97 + generation * 0x0800);
    }
    // A change of the whole output: copies waiting for damage complete with the new content.
    void Change() { generation_.fetch_add(1); }
    int Generation() const { return generation_.load(); }
    // Copy requests received so far (with damage or not).
    int CopyRequests() const { return copyRequests_.load(); }

    // Used by the compositor's own callbacks, on its thread.
    struct Frame;
    void OnCopy(Frame& frame, wl_resource* buffer, bool withDamage);
    void CompleteDamaged();
    std::optional<ScreenCopy> screenCopy;
    std::vector<Frame*> waiting;  // copies with damage not yet completed

private:
    struct DisplayDestroyer {
        void operator()(wl_display* display) const;
    };
    void Fill(wl_resource* buffer, int generation);
    void Complete(Frame& frame, wl_resource* buffer, bool withDamage);

    std::atomic<int> generation_{0};
    std::atomic<int> copyRequests_{0};
    int completedGeneration_ = 0;
    bool damaged_ = true;  // a new client has everything to copy
    wl_event_source* damagePoll_ = nullptr;  // the display's
    std::unique_ptr<wl_display, DisplayDestroyer> display_;
    std::string socket_;
    std::thread thread_;
};

}  // namespace tessmirel::test
