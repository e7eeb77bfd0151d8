#pragma once

#include <gnutls/gnutls.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Socket.h"

namespace tessmirel::platform {

// One viewer's TLS session and the thread that carries its plaintext to and from a local socket
// pair: what the viewer sends arrives, decrypted, on the pair's other end, and what is written
// there goes out encrypted. The pump ends, closing the TCP socket and its end of the pair, as
// soon as either side closes or fails, or Shutdown() is called; a viewer that stops reading holds
// back the pair's writer (its sends wait), never the pump's memory.
class TlsPump {
public:
    // Takes over a session whose handshake on `tcp` has completed.
    TlsPump(gnutls_session_t session, Socket tcp);
    ~TlsPump();
    TlsPump(const TlsPump&) = delete;
    TlsPump& operator=(const TlsPump&) = delete;

    // Creates the pair and starts the thread; the plaintext end for the caller, nullopt when
    // neither can be had (the session is then ended).
    std::optional<Socket> Start(std::string& error);
    // Wakes the thread and makes it end; returns at once.
    void Shutdown();
    bool Finished() const { return finished_.load(); }

private:
    void Run();
    // One step of each direction; false once the session is over.
    bool MoveFromTls();
    bool MoveToTls();

    gnutls_session_t session_;
    Socket tcp_;
    Socket local_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> stopping_{false};
    int wakeDescriptor_ = -1;  // an eventfd that Shutdown() writes

    // Plaintext received from the viewer and not yet taken by the pair (the pump's thread only).
    std::unique_ptr<unsigned char[]> fromTls_;
    std::size_t fromTlsStart_ = 0;
    std::size_t fromTlsEnd_ = 0;
    // Plaintext read from the pair that the session has not sent yet; GnuTLS wants the same
    // bytes again after it said "again".
    std::unique_ptr<unsigned char[]> toTls_;
    std::size_t toTlsLength_ = 0;
};

}  // namespace tessmirel::platform
