#include "rfb/UpdatePacer.h"

#include <utility>

namespace tessmirel {

UpdateClock SteadyUpdateClock() {
    return [] { return std::chrono::steady_clock::now(); };
}

UpdatePacer::UpdatePacer(int maxPerSecond, UpdateClock clock) : clock_(std::move(clock)) {
    if (!clock_) clock_ = SteadyUpdateClock();
    if (maxPerSecond > 0)
        interval_ = std::chrono::nanoseconds(std::chrono::seconds(1)) / maxPerSecond;
}

bool UpdatePacer::Due() const { return interval_.count() == 0 || clock_() >= next_; }

void UpdatePacer::Sent() { next_ = clock_() + interval_; }

}  // namespace tessmirel
