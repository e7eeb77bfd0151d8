#pragma once

namespace tessmirel {

// How the server reports its registry to the application shell. Called on the server's threads
// (the adopting thread for additions, the update thread for removals), never under the
// registry lock, and never once the server has begun to stop.
class ServerObserver {
public:
    virtual ~ServerObserver() = default;
    // A connection was put in the registry.
    virtual void OnConnectionAdded() = 0;
    // A removal left the registry empty; the removed connection's socket number.
    virtual void OnLastConnectionGone(int socket) = 0;
    // Right after OnLastConnectionGone() when the registry is still empty.
    virtual void OnRegistryEmpty() = 0;
};

}  // namespace tessmirel
