#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/wayland/WaylandScene.h"

struct _rfbClient;

namespace tessmirel::bench {

// One libvncclient viewer (32 bits per pixel, "hextile raw") on a thread of its own that times
// the scene's marker: the first whole update whose framebuffer shows a newly painted marker
// gives one latency sample (commit to framebuffer). The bytes are the kernel's count for its
// socket.
class SceneViewer {
public:
    explicit SceneViewer(WaylandScene& scene) : scene_(scene) {}
    ~SceneViewer();
    SceneViewer(const SceneViewer&) = delete;
    SceneViewer& operator=(const SceneViewer&) = delete;

    bool Connect(std::uint16_t port);
    void Stop();
    int Updates() const { return updates_.load(); }
    std::uint64_t BytesReceived() const;
    std::vector<double> Latencies();
    void Reset();

private:
    static void OnUpdateFinished(_rfbClient* client);
    void CheckMarker();

    WaylandScene& scene_;
    _rfbClient* client_ = nullptr;
    std::atomic<int> updates_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex sampleLock_;  // guards latencies_ and lastSeen_
    std::vector<double> latencies_;
    WaylandScene::Clock::time_point lastSeen_{};
};

}  // namespace tessmirel::bench
