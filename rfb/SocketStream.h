#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/Socket.h"
#include "rfb/ConnectionServices.h"

namespace tessmirel {

// A connection's socket as a stream of whole fields: every multi-byte number big-endian, every
// receive exact, every send whole or failed. It owns the socket; any failure of a send or a
// receive calls `onFailure` (the connection's Close()), which in turn calls Shutdown().
//
// Threads: the handshake thread until the reader starts; then the reader thread receives and
// the sender and reader threads send, each under the connection's sendLock. Shutdown() may run
// on any thread, once or many times.
class SocketStream {
  public:
    SocketStream(const ConnectionServices& services, std::function<void()> onFailure)
        : services_(services), onFailure_(std::move(onFailure)) {}
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    // Takes the socket over; its serial and peer address stay readable after the close.
    void Adopt(platform::Socket socket);
    // Switches the socket to non-blocking and shuts it down, only the first time; the descriptor
    // is released at destruction, when no thread can use it any more.
    void Shutdown();
    bool IsOpen() const { return open_.load(); }
    int Serial() const { return serial_; }
    const std::string& PeerAddress() const { return peerAddress_; }

    // One send call: bytes sent, -1 on failure (then closed), 0 when the socket is not open.
    long SendBytes(const void* data, std::size_t length);
    // Sends every byte, continuing short sends; false (and closed) when that fails.
    bool SendAll(const void* data, std::size_t length);
    bool SendAll(std::span<const std::uint8_t> bytes) {
        return SendAll(bytes.data(), bytes.size());
    }
    bool SendU8(std::uint8_t value) { return SendBytes(&value, 1) == 1; }
    bool SendU32(std::uint32_t value);

    // How SendWhole() ended; every end but Sent has closed the connection.
    enum class SendEnd { Sent, WaitFailed, SendFailed, Stalled };
    // Sends `head` and then `body` as one stream, in as few send calls as the socket takes.
    // Whenever the socket takes nothing it waits until it takes more, in steps of 5 seconds
    // (each step that runs out writes "#41: time limit expired\n" when reportWaits); a socket
    // that takes nothing for the no-progress limit (ConnectionServices) closes the connection
    // with the "#42" line. `afterHead` runs once the head's last byte is out. Callers hold
    // sendLock and log the other failures themselves.
    SendEnd SendWhole(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                      bool reportWaits, const std::function<void()>& afterHead = nullptr);

    // Receives exactly length bytes; fewer on failure, after which the connection is closed
    // and "#VNC <- Receive Socket Shutdown\n" is logged.
    long ReceiveExact(void* buffer, std::size_t length);
    // One receive call of at most length bytes, without the log line: what it gives, -1 when
    // closed or failed.
    long ReceiveOnce(void* buffer, std::size_t length);
    bool ReadU8(std::uint8_t& value) { return ReceiveExact(&value, 1) == 1; }
    bool ReadU32(std::uint32_t& value);
    // Reads and drops length bytes through a small buffer.
    bool Skip(std::uint64_t length);
    platform::Socket::Wait WaitReadable(int timeoutMilliseconds) {
        return socket_.WaitReadable(timeoutMilliseconds);
    }

  private:
    void Fail();

    const ConnectionServices& services_;
    std::function<void()> onFailure_;
    platform::Socket socket_;
    std::atomic<bool> open_{false};
    int serial_ = -1;
    std::string peerAddress_;
};

}  // namespace tessmirel
