#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tessmirel {

// The clock that paces updates: steady time, replaceable so that tests can hold it still.
using UpdateClock = std::function<std::chrono::steady_clock::time_point()>;

// The steady clock itself.
UpdateClock SteadyUpdateClock();

// One viewer's cap on its update rate in the modern protocol: at most `maxPerSecond` updates a
// second, so that a screen that changes all the time cannot fill a fast viewer's link with more
// frames than it can show. Used by the update thread only.
class UpdatePacer {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `maxPerSecond` of 0 or less: no cap.
    UpdatePacer(int maxPerSecond, UpdateClock clock);

    // Whether an update may go out now: none went out yet, or the interval has passed since
    // the last one.
    bool Due() const;
    // When the next update may go out (now or earlier when it is due).
    TimePoint NextDue() const { return next_; }
    // An update went out now.
    void Sent();
    std::chrono::nanoseconds Interval() const { return interval_; }

  private:
    UpdateClock clock_;
    std::chrono::nanoseconds interval_{0};
    TimePoint next_{};
};

}  // namespace tessmirel
