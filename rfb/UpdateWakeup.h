#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessmirel {

// Wakes the server's update thread before its pause ends: a viewer's request (the modern
// protocol answers it at once when the screen has changed) or the server stopping. A wake that
// comes while no one waits is kept for the next wait, so none is lost between two passes.
class UpdateWakeup {
  public:
    // From any thread.
    void Notify();
    // Waits until Notify() or `timeout`; true when woken. Clears the wake it returns for.
    bool WaitFor(std::chrono::nanoseconds timeout);

  private:
    std::mutex wakeLock_;  // guards woken_
    std::condition_variable wake_;
    bool woken_ = false;
};

}  // namespace tessmirel
