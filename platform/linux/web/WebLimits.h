#pragma once

#include <chrono>
#include <cstddef>

namespace tessmirel::platform {

// What one browser may ask of the web listener. A request or a frame beyond these gets its HTTP
// error or a closed WebSocket, and only that connection ends.
struct WebLimits {
    std::size_t headerBytes = 8 * 1024;       // request line and header fields together
    std::size_t headerCount = 64;
    // For the whole of one request's header, from the moment its connection was accepted (or
    // its previous answer sent): a browser sends it at once, and a peer that trickles it or
    // sends half of it holds its place for no longer than this.
    std::chrono::seconds requestTimeout{4};
    std::size_t connections = 64;             // HTTP and WebSocket connections at once
    // Of those, from any one browser's address (an IPv6 address by its /64), counted from the
    // accept on, so silent connections count: a few hosts cannot fill every place.
    std::size_t connectionsPerAddress = 8;
    // The longest WebSocket message taken from a browser. RFB client messages are a few bytes;
    // only clipboard text is longer.
    std::size_t messageBytes = 256 * 1024;
    std::size_t waitingViewers = 8;           // WebSocket viewers waiting for their handshake
};

}  // namespace tessmirel::platform
