#pragma once

#include <functional>

namespace tessmirel::platform {

// The name of the single-instance channel's socket in the home directory.
inline constexpr char kInstanceChannelName[] = "Tessmirel";

// The single-instance signal: a local channel named "Tessmirel". The first instance listens on
// it; a second instance asks through it for the options sheet.
class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;
    // Claims the channel. True in the first instance, which from now on answers requests.
    // False in a second instance, after it has asked the running instance to show its options
    // sheet and the running instance has answered (its sheet was closed, or was open already).
    virtual bool ClaimFirstInstance() = 0;
    // What the first instance runs for each request, on the user-interface thread; the request
    // is answered when it returns.
    virtual void SetRequestHandler(std::function<void()> handler) = 0;
};

}  // namespace tessmirel::platform
