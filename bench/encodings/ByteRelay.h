#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tessmirel::bench {

// A TCP relay on 127.0.0.1 between one viewer and a server's port that counts the bytes the
// server sends, so that a viewer library that keeps no count can still be measured. Start()
// listens on a free port; the relay thread accepts one viewer, connects to the server and copies
// both ways until either side closes or Stop().
class ByteRelay {
public:
    ByteRelay() = default;
    ~ByteRelay();
    ByteRelay(const ByteRelay&) = delete;
    ByteRelay& operator=(const ByteRelay&) = delete;

    // The port the viewer should connect to, or 0 when the relay could not listen.
    std::uint16_t Start(std::uint16_t serverPort);
    void Stop();
    // Bytes from the server to the viewer so far.
    std::uint64_t ServerBytes() const { return serverBytes_.load(); }
    // The server's bytes up to the end of ServerInit, read from the start of its stream
    // (version, security None as 3.3 or 3.7/3.8 send it, ServerInit with its name); 0 while
    // they have not all arrived or they cannot be read.
    std::uint64_t HandshakeBytes() const;

private:
    void Run();
    void Keep(const char* bytes, std::size_t count);

    int listener_ = -1;
    std::uint16_t serverPort_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> serverBytes_{0};
    mutable std::mutex headLock_;     // guards head_
    std::vector<std::uint8_t> head_;  // the first bytes of the server's stream
    std::thread thread_;
};

}  // namespace tessmirel::bench
