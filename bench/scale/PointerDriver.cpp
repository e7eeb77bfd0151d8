#include "bench/scale/PointerDriver.h"

#include <chrono>
#include <vector>

namespace tessmirel::bench {

PointerDriver::~PointerDriver() { Stop(); }

bool PointerDriver::Start(std::uint16_t port, int width, int height) {
    if (!connection_.Connect(port) || !connection_.HandshakeNone("RFB 003.003\n")) return false;
    thread_ = std::thread([this, width, height] { Move(width, height); });
    return true;
}

void PointerDriver::Stop() {
    {
        std::lock_guard<std::mutex> hold(stopLock_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
    connection_.Close();
}

void PointerDriver::Move(int width, int height) {
    for (int step = 0;; ++step) {
        const int x = (step * 7) % width;
        const int y = (step * 3) % height;
        const std::vector<std::uint8_t> pointerEvent = {
            5, 0, static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x),
            static_cast<std::uint8_t>(y >> 8), static_cast<std::uint8_t>(y)};
        if (!connection_.Send(pointerEvent)) return;
        std::unique_lock<std::mutex> hold(stopLock_);
        if (stopped_.wait_for(hold, std::chrono::milliseconds(2), [this] { return stopping_; }))
            return;
    }
}

}  // namespace tessmirel::bench
