#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tests/support/RfbTestClient.h"

namespace tessmirel::bench {

// Keeps the virtual device's screen changing from outside the server: a connection that never
// asks for updates and sends a pointer move every 2 ms, sweeping the pointer across the screen,
// which the device's desktop draws. It stays connected while it runs, one extra connection in the
// server's registry that receives nothing.
class PointerDriver {
public:
    PointerDriver() = default;
    ~PointerDriver();
    PointerDriver(const PointerDriver&) = delete;
    PointerDriver& operator=(const PointerDriver&) = delete;

    bool Start(std::uint16_t port, int width, int height);
    void Stop();

private:
    void Move(int width, int height);

    test::RfbTestClient connection_;
    std::mutex stopLock_;  // guards stopping_
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tessmirel::bench
