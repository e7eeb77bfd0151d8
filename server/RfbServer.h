#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/Socket.h"
#include "rfb/ClientConnection.h"
#include "rfb/ConnectionServices.h"
#include "rfb/SharedUpdates.h"
#include "server/ServerObserver.h"

namespace tessmirel {

// The server: a listener on TCP 5900 + display, an accept thread that takes each viewer through
// AdoptSocket(), a registry of connections (newest first), and an update thread that serves
// them every `frequency` milliseconds.
//
// Lock order: settings lock (the callers') before registryLock; registryLock is never held while
// a connection sends, receives or starts, nor while the observer runs; the log lock innermost.
class RfbServer {
public:
    explicit RfbServer(const ConnectionServices& services);
    ~RfbServer();
    RfbServer(const RfbServer&) = delete;
    RfbServer& operator=(const RfbServer&) = delete;

    void SetObserver(ServerObserver* observer) { observer_.store(observer); }
    // Called only while stopped. True when both threads were created.
    bool Start(std::int32_t display, std::int32_t encoding, std::int32_t securityType,
               const std::string& password, std::uint32_t frequency, const std::string& name,
               platform::WindowHandle window);
    // Called only while running; always true. Closes every connection and the listener, joins
    // the threads and empties the registry, without telling the observer.
    bool Stop();
    bool IsRunning() const { return running_.load(); }
    // Takes a connected socket (accepted or connected out) through the whole handshake on the
    // calling thread and registers the connection.
    void AdoptSocket(platform::Socket socket);

    // The port the listener is bound to (0 while none): lets tests that use display numbers far
    // from 5900 find it.
    std::uint16_t ListeningPort() const { return listeningPort_.load(); }
    // The number of registered connections (for tests and the shell).
    int ConnectionCount() const;
    // What the update passes have done so far: captures, translations and encodings (for tests
    // and benchmarks; any thread).
    UpdateCache::Statistics UpdateStatistics() const { return updates_.Stats(); }

private:
    struct Node {
        std::unique_ptr<ClientConnection> connection;
        std::unique_ptr<Node> next;
    };
    enum class ConnectionClass { Basic, Extended };

    void AcceptThread();
    void UpdateThread();
    platform::Socket OpenListener();
    std::string DescribeHostAddresses() const;
    ConnectionClass ExchangeVersion(platform::Socket& socket);
    // The screen source for a new viewer: the raw source, else the screen copy, with their log
    // lines, and then the server's own source of that screen when it already has one. Null when
    // none starts.
    std::shared_ptr<FrameBuffer> ChooseFrameBuffer();
    void AddConnection(std::unique_ptr<ClientConnection> connection);
    bool RemoveConnection(ClientConnection* connection);
    void UpdateConnections();
    void CloseAllConnections();
    void ShowMessage(const char* text);

    const ConnectionServices services_;

    std::int32_t display_ = 0;
    std::int32_t encoding_ = 0;
    std::int32_t securityType_ = 1;
    std::string password_;
    std::uint32_t frequency_ = 100;
    std::string desktopName_;
    platform::WindowHandle window_ = 0;

    std::atomic<bool> running_{false};
    std::atomic<std::uint16_t> listeningPort_{0};
    std::thread acceptThread_;
    std::thread updateThread_;
    std::atomic<ServerObserver*> observer_{nullptr};

    mutable std::mutex registryLock_;
    std::unique_ptr<Node> head_;
    std::set<int> handshakeSockets_;
    // The accept thread owns the listening socket; Stop() reaches it through its number, under
    // registryLock_. stopping_ tells a thread that has not yet published its listening or
    // handshake socket that the server is stopping, so it shuts the socket down itself.
    int listenerDescriptor_ = -1;
    bool stopping_ = false;

    // Wakes the update thread's pause between passes when the server stops.
    std::mutex pauseLock_;
    std::condition_variable pauseEnded_;

    // The screen sources the viewers share: one per screen, alive while a connection (or the
    // update cache) holds it. Guarded by frameSourcesLock_, which is taken alone.
    std::mutex frameSourcesLock_;
    std::vector<std::weak_ptr<FrameBuffer>> frameSources_;
    // The translations and encodings of every pass; the update thread's.
    UpdateCache updates_;
};

}  // namespace tessmirel
