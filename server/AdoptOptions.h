#pragma once

#include <string>

namespace tessmirel {

// How RfbServer::AdoptSocket takes on a viewer that did not come through the RFB listener.
struct AdoptOptions {
    // Hextile whenever the viewer lists it, whatever the Encoding setting (see
    // ClientConnection::PreferHextileWhenListed).
    bool preferHextileWhenListed = false;
    // The viewer's network address as text, for a socket whose own peer is no network address
    // (the web bridge's socket pair); empty when the socket's own peer is the viewer.
    std::string peerAddress;
};

}  // namespace tessmirel
