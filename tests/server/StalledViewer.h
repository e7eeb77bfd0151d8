#pragma once

// The moving parts of the stalled-viewer tests of both update modes: a screen that changes all
// the time and a viewer that keeps taking updates beside the stalled one. The tests keep their
// own checks.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "platform/virtual/VirtualDevice.h"

namespace tessmirel::test {

// Paints a 64 x 64 block somewhere on a 1024 x 768 screen every 2 ms, on a thread of its own,
// until Stop, so that every pass has something for a viewer.
class ChangingScreen {
public:
    explicit ChangingScreen(platform::VirtualDevice& device)
        : thread_([this, &device] {
              for (std::uint16_t colour = 0; !stop_.load(); ++colour) {
                  device.FillRect((colour * 7) % 960, (colour * 13) % 704, 64, 64, colour);
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~ChangingScreen() { Stop(); }
    ChangingScreen(const ChangingScreen&) = delete;
    ChangingScreen& operator=(const ChangingScreen&) = delete;

    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last, so that it starts once stop_ is set up
};

// Takes one update after another with `next` on a thread of its own until Stop, counting them;
// the first time `next` fails it stops and counts as failed.
class CountingReader {
public:
    explicit CountingReader(std::function<bool()> next)
        : next_(std::move(next)), thread_([this] {
              while (!stop_.load()) {
                  if (!next_()) {
                      failed_.store(true);
                      return;
                  }
                  count_.fetch_add(1);
              }
          }) {}
    ~CountingReader() { Stop(); }
    CountingReader(const CountingReader&) = delete;
    CountingReader& operator=(const CountingReader&) = delete;

    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    int Count() const { return count_.load(); }
    bool Failed() const { return failed_.load(); }

private:
    std::function<bool()> next_;
    std::atomic<int> count_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last, so that it starts once the members above are set up
};

}  // namespace tessmirel::test
