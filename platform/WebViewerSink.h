#pragma once

#include <string>

#include "platform/Socket.h"

namespace tessmirel::platform {

// Where the web listener hands the viewers that reach it over WebSocket. Each viewer arrives as
// one end of a stream socket pair whose other end carries the WebSocket's payload both ways.
class WebViewerSink {
public:
    virtual ~WebViewerSink() = default;
    // Whether viewers are taken now (the RFB server runs); asked on the web listener's thread
    // before a WebSocket is accepted, so a stopped server's page gets an HTTP error instead.
    virtual bool AcceptsViewers() const = 0;
    // Takes the socket through the whole RFB handshake and owns it from now on. Called on the
    // web listener's hand-off thread, one viewer at a time; it may block for the handshake.
    // `peerAddress` is the browser's address as text.
    virtual void AdoptViewer(Socket socket, const std::string& peerAddress) = 0;
};

}  // namespace tessmirel::platform
