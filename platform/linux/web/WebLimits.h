#pragma once

#include <chrono>
#include <cstddef>

namespace tessmirel::platform {

// What one browser may ask of the web listener. A request or a frame beyond these gets its HTTP
// error or a closed WebSocket, and only that connection ends.
struct WebLimits {
    std::size_t headerBytes = 8 * 1024;       // request line and header fields together
    std::size_t headerCount = 64;
    std::chrono::seconds requestTimeout{10};  // for the whole of one request's header
    std::size_t connections = 64;             // HTTP and WebSocket connections at once
    std::size_t connectionsPerAddress = 16;   // of those, from any one browser's address
    // The longest WebSocket message taken from a browser. RFB client messages are a few bytes;
    // only clipboard text is longer.
    std::size_t messageBytes = 256 * 1024;
    std::size_t waitingViewers = 8;           // WebSocket viewers waiting for their handshake
};

}  // namespace tessmirel::platform
