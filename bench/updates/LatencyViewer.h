#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/updates/DesktopScene.h"

struct _rfbClient;

namespace tessmirel::bench {

// One libvncclient viewer (32 bits per pixel, "hextile raw") on a thread of its own. After every
// whole update it looks at the scene's marker in its framebuffer: the first update that shows a
// newly painted marker gives one latency sample (paint to framebuffer). The bytes it received
// are the kernel's count for its socket.
class LatencyViewer {
public:
    explicit LatencyViewer(DesktopScene& scene) : scene_(scene) {}
    ~LatencyViewer();
    LatencyViewer(const LatencyViewer&) = delete;
    LatencyViewer& operator=(const LatencyViewer&) = delete;

    static void SilenceLibrary();
    bool Connect(std::uint16_t port);
    void Stop();

    int Updates() const { return updates_.load(); }
    std::uint64_t BytesReceived() const;
    // The latency samples so far, in milliseconds; Reset() starts a new window.
    std::vector<double> Latencies();
    void Reset();

private:
    void HandleMessages();
    static void OnUpdateFinished(_rfbClient* client);
    void CheckMarker();

    DesktopScene& scene_;
    _rfbClient* client_ = nullptr;
    std::atomic<int> updates_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex sampleLock_;  // guards latencies_ and lastSeen_
    std::vector<double> latencies_;
    DesktopScene::Clock::time_point lastSeen_{};
};

}  // namespace tessmirel::bench
