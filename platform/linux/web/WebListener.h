#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/TlsChannels.h"
#include "platform/WebViewerSink.h"
#include "platform/linux/web/WebLimits.h"

namespace tessmirel::platform {

// HTTP on one port: the noVNC client's files from one folder, read-only, "/" leading to its page,
// and WebSocket connections (subprotocol "binary", as websockify speaks) at /websockify. Each
// WebSocket becomes a viewer of the sink through a socket pair: the sink's end is an ordinary
// stream socket, and this listener's thread carries the WebSocket payload to and from the other
// end. Closing either side closes the other.
//
// Start() and Stop() are called from one thread (the program's main thread or a test's); the
// listener runs one thread of its own that serves every connection, plus the hand-off thread
// (ViewerHandOff). The sink must outlive the listener.
class WebListener {
public:
    struct Config {
        std::vector<std::string> addresses{"0.0.0.0"};  // numeric IPv4 or IPv6 addresses
        std::uint16_t port = 0;                         // 0: one the system picks (tests)
        std::string root = "/usr/share/novnc";
        WebLimits limits;
        // HTTPS and WSS through these channels, with the server's certificate; plain HTTP on the
        // port is then refused. None: plain HTTP.
        TlsChannels* tls = nullptr;
    };

    WebListener(Config config, WebViewerSink& sink);
    ~WebListener();
    WebListener(const WebListener&) = delete;
    WebListener& operator=(const WebListener&) = delete;

    // Binds every address and starts serving; false (and nothing runs) when an address cannot
    // be bound, with the reason in `error`.
    bool Start(std::string& error);
    // Closes the listening sockets and every connection, and joins the threads.
    void Stop();
    // The port of the first address (the one the system picked, for port 0); 0 while stopped.
    std::uint16_t Port() const;

private:
    struct Running;

    Config config_;
    WebViewerSink& sink_;
    std::unique_ptr<Running> running_;
};

}  // namespace tessmirel::platform
