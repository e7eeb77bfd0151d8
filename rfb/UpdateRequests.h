#pragma once

#include <cstdint>
#include <mutex>

#include "capture/ScreenRect.h"

namespace tessmirel {

// The FramebufferUpdateRequests a viewer has outstanding, as two regions: the union of its
// incremental requests and of its non-incremental ones (each the bounding rectangle of the
// requests, which is what viewers send in practice: the whole screen, or one window).
struct PendingRequests {
    ScreenRect incremental;
    ScreenRect full;

    bool Any() const { return !incremental.Empty() || !full.Empty(); }
    void Add(const PendingRequests& other) {
        incremental = Unite(incremental, other.incremental);
        full = Unite(full, other.full);
    }
};

// Records the requests of one connection for its requested update mode. The reader thread calls
// Record(); the update thread takes what is outstanding when it builds an update and puts it back
// when that pass had nothing to send, so one update answers every request received before it.
class UpdateRequests {
public:
    // Bounds the region to the screen; an empty region is ignored.
    void Record(bool incremental, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                std::uint16_t height, int screenWidth, int screenHeight);
    PendingRequests Take();
    void PutBack(const PendingRequests& requests);

private:
    std::mutex requestLock_;  // guards pending_
    PendingRequests pending_;
};

}  // namespace tessmirel
