#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

struct _rfbClient;

namespace tessmirel::bench {

// One libvncclient viewer (32 bits per pixel, "hextile raw") that handles its server's messages
// on a thread of its own from Connect until it is stopped, counting the updates it has received
// whole.
class BenchViewer {
public:
    BenchViewer() = default;
    // Stops the thread and frees the client.
    ~BenchViewer();
    BenchViewer(const BenchViewer&) = delete;
    BenchViewer& operator=(const BenchViewer&) = delete;

    // libvncclient writes its messages through process-wide pointers: call once, before any
    // viewer's thread runs.
    static void SilenceLibrary();

    // Connects to 127.0.0.1:port on the calling thread, then starts handling messages.
    bool Connect(std::uint16_t port);
    // Asks the thread to end within a tenth of a second; the destructor waits for it.
    void RequestStop() { stop_.store(true); }

    int Updates() const { return updates_.load(); }
    // False once the connection failed or the server closed it.
    bool Alive() const { return alive_.load(); }

private:
    void HandleMessages();
    static void OnUpdateFinished(_rfbClient* client);

    _rfbClient* client_ = nullptr;
    std::atomic<int> updates_{0};
    std::atomic<bool> alive_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tessmirel::bench
