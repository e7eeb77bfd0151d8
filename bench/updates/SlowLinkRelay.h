#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace tessmirel::bench {

// A slow link of our own on loopback, between one viewer and a server's port: each direction
// carries at most `bytesPerSecond` and delivers every byte `delayMilliseconds` after it went on
// the "wire". It reads from a sender only as fast as the link carries, with small socket buffers,
// so a sender that writes more than the link takes sees its own socket fill, as on a real slow
// link. Start() listens on a free port of 127.0.0.1; one viewer is served until either side
// closes or Stop().
class SlowLinkRelay {
  public:
    SlowLinkRelay(double bytesPerSecond, int delayMilliseconds)
        : bytesPerSecond_(bytesPerSecond), delayMilliseconds_(delayMilliseconds) {}
    ~SlowLinkRelay();
    SlowLinkRelay(const SlowLinkRelay&) = delete;
    SlowLinkRelay& operator=(const SlowLinkRelay&) = delete;

    // The port the viewer should connect to, or 0 when the relay could not listen.
    std::uint16_t Start(std::uint16_t serverPort);
    void Stop();

  private:
    void Accept();
    // Carries `from` to `to` until either closes or Stop().
    void Carry(int from, int to);

    const double bytesPerSecond_;
    const int delayMilliseconds_;
    int listener_ = -1;
    int viewer_ = -1;
    int server_ = -1;
    std::uint16_t serverPort_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    std::thread up_;
    std::thread down_;
};

}  // namespace tessmirel::bench
