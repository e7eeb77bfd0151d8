#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "platform/Socket.h"
#include "platform/TlsChannels.h"

namespace tessmirel::platform {

// The TLS handshakes of the web listener's connections, each on a thread of its own, so that a
// slow or silent browser never holds the listener's thread. A handshake's outcome goes back to
// the listener's thread: `deliver` is posted on the I/O context with the session's plaintext
// socket, or with none when the handshake failed (a plain HTTP request on the HTTPS port among
// them). Its connection's place is held meanwhile by whatever `deliver` holds, which is only
// ever released on the listener's thread.
class WebTlsHandshakes {
public:
    using Delivery = std::function<void(std::optional<Socket> plaintext)>;

    WebTlsHandshakes(TlsChannels& channels, boost::asio::io_context& io, int timeoutMilliseconds)
        : channels_(channels), io_(io), timeoutMilliseconds_(timeoutMilliseconds) {}
    ~WebTlsHandshakes() { Stop(); }
    WebTlsHandshakes(const WebTlsHandshakes&) = delete;
    WebTlsHandshakes& operator=(const WebTlsHandshakes&) = delete;

    // On the listener's thread. False when no thread can be had: `deliver` is then dropped
    // there, and the socket closed.
    bool Start(Socket socket, Delivery deliver);
    // Wakes every handshake still running (their sockets shut down) and waits for the threads.
    void Stop();

private:
    struct Handshake {
        // A second descriptor of the browser's socket, kept while the handshake runs, so that
        // Stop() can shut the socket down while its number is certainly still this socket's.
        Socket wake;
        std::thread thread;
        bool finished = false;
    };

    void Run(Handshake& handshake, Socket socket, Delivery deliver);

    TlsChannels& channels_;
    boost::asio::io_context& io_;
    const int timeoutMilliseconds_;
    std::mutex handshakesLock_;  // guards handshakes_ and each one's wake and finished
    std::list<Handshake> handshakes_;
    bool stopping_ = false;
};

}  // namespace tessmirel::platform
