#pragma once

#include <string>

#include "platform/WebViewerSink.h"
#include "server/RfbServer.h"

namespace tessmirel {

// Turns the web listener's viewers into ordinary connections of an RfbServer, through the same
// AdoptSocket path as an accepted TCP viewer. They prefer Hextile when they list it: noVNC 1.3
// draws Raw rectangles wrongly.
class WebViewerAdoption : public platform::WebViewerSink {
public:
    explicit WebViewerAdoption(RfbServer& server) : server_(server) {}

    bool AcceptsViewers() const override { return server_.IsRunning(); }
    void AdoptViewer(platform::Socket socket, const std::string& peerAddress) override;

private:
    RfbServer& server_;
};

}  // namespace tessmirel
