#include "rfb/UpdateRequests.h"

#include <algorithm>

namespace tessmirel {

void UpdateRequests::Record(bool incremental, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                            std::uint16_t height, int screenWidth, int screenHeight) {
    const int left = std::min<int>(x, screenWidth);
    const int top = std::min<int>(y, screenHeight);
    const ScreenRect region{left, top, std::min<int>(x + width, screenWidth) - left,
                            std::min<int>(y + height, screenHeight) - top};
    if (region.Empty()) return;
    std::lock_guard<std::mutex> hold(requestLock_);
    ScreenRect& into = incremental ? pending_.incremental : pending_.full;
    into = Unite(into, region);
}

PendingRequests UpdateRequests::Take() {
    std::lock_guard<std::mutex> hold(requestLock_);
    PendingRequests taken = pending_;
    pending_ = {};
    return taken;
}

void UpdateRequests::PutBack(const PendingRequests& requests) {
    std::lock_guard<std::mutex> hold(requestLock_);
    pending_.Add(requests);
}

}  // namespace tessmirel
