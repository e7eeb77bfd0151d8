#include "rfb/UpdateWakeup.h"

namespace tessmirel {

void UpdateWakeup::Notify() {
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        woken_ = true;
    }
    wake_.notify_all();
}

bool UpdateWakeup::WaitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock<std::mutex> hold(wakeLock_);
    const bool woken = wake_.wait_for(hold, timeout, [this] { return woken_; });
    woken_ = false;
    return woken;
}

}  // namespace tessmirel
