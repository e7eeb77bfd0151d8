#pragma once

// What every connection of the web listener shares; used on the listener's thread only.
#include <cstddef>

#include <boost/asio/io_context.hpp>

#include "platform/WebViewerSink.h"
#include "platform/linux/web/ViewerHandOff.h"
#include "platform/linux/web/WebLimits.h"
#include "platform/linux/web/WebRoot.h"

namespace tessmirel::platform {

struct WebContext {
    WebRoot root;
    WebLimits limits;
    WebViewerSink& sink;
    ViewerHandOff& handOff;
    std::size_t openConnections = 0;
};

// Counts one open connection for as long as it lives; moves from the HTTP session to the
// WebSocket bridge with the connection.
class ConnectionSlot {
public:
    explicit ConnectionSlot(WebContext& context) : context_(&context) { ++context_->openConnections; }
    ConnectionSlot(ConnectionSlot&& other) noexcept : context_(other.context_) { other.context_ = nullptr; }
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ConnectionSlot(const ConnectionSlot&) = delete;
    ~ConnectionSlot() {
        if (context_ != nullptr) --context_->openConnections;
    }

private:
    WebContext* context_;
};

}  // namespace tessmirel::platform
