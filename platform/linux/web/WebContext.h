#pragma once

// What every connection of the web listener shares; used on the listener's thread only.
#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include <boost/asio/io_context.hpp>

#include "platform/AddressGroup.h"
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
    // Open connections by the browser's address group (AddressGroup), so that one host cannot
    // take every place.
    std::map<std::string, std::size_t> connectionsByAddress;

    // Whether a new connection from `address` may be served now.
    bool HasRoomFor(const std::string& address) const {
        if (openConnections >= limits.connections) return false;
        auto found = connectionsByAddress.find(AddressGroup(address));
        return found == connectionsByAddress.end() || found->second < limits.connectionsPerAddress;
    }
};

// Counts one open connection for as long as it lives; moves from the HTTP session to the
// WebSocket bridge with the connection.
class ConnectionSlot {
public:
    ConnectionSlot(WebContext& context, std::string address)
        : context_(&context), address_(std::move(address)), group_(AddressGroup(address_)) {
        ++context_->openConnections;
        ++context_->connectionsByAddress[group_];
    }
    ConnectionSlot(ConnectionSlot&& other) noexcept
        : context_(std::exchange(other.context_, nullptr)),
          address_(std::move(other.address_)),
          group_(std::move(other.group_)) {}
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ConnectionSlot(const ConnectionSlot&) = delete;
    ~ConnectionSlot() {
        if (context_ == nullptr) return;
        --context_->openConnections;
        auto found = context_->connectionsByAddress.find(group_);
        if (found != context_->connectionsByAddress.end() && --found->second == 0)
            context_->connectionsByAddress.erase(found);
    }

    // The browser's address, as the listener named it when it accepted the connection.
    const std::string& Address() const { return address_; }

private:
    WebContext* context_;
    std::string address_;
    std::string group_;
};

}  // namespace tessmirel::platform
