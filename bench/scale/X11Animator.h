#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tessmirel::bench {

// A small X client of the benchmark's own that keeps an X screen changing: every 5 ms (or the
// interval given) it paints a 128 x 128 block of a new colour at a new place on the root window,
// as a window being dragged across the screen would.
class X11Animator {
public:
    X11Animator() = default;
    ~X11Animator();
    X11Animator(const X11Animator&) = delete;
    X11Animator& operator=(const X11Animator&) = delete;

    // False when the display does not open.
    bool Start(const std::string& display, int intervalMilliseconds = 5);
    void Stop();

private:
    void Paint(const std::string& display);

    std::mutex stopLock_;  // guards stopping_ and opened_
    std::condition_variable changed_;
    bool stopping_ = false;
    int opened_ = 0;  // 0 not yet known, 1 open, -1 failed
    int intervalMilliseconds_ = 5;
    std::thread thread_;
};

}  // namespace tessmirel::bench
