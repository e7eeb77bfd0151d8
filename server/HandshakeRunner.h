#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Socket.h"
#include "rfb/ClientConnection.h"
#include "log/DebugLog.h"

namespace tessmirel {

// How far one server lets its viewers' handshakes go. A flood of sockets then costs at most
// `handshakes` threads, and each for at most `deadline`.
struct HandshakeLimits {
    // From the adoption of the socket to the end of ClientInit and ServerInit.
    std::chrono::milliseconds deadline{30000};
    // Handshakes running at once.
    int handshakes = 64;
    // Registered connections and running handshakes together.
    int connections = 256;
    // Running handshakes of one address (an IPv6 address by its /64), so that one peer's
    // silent sockets cannot take every handshake place from everyone else.
    int perAddress = 8;
};

// Runs every viewer's handshake (version exchange, security, ClientInit) on a thread of its own,
// so that no viewer waits for another's, each under a deadline. A watcher thread shuts down the
// socket of a handshake that outlives its deadline (the handshake then fails, the connection is
// closed and a line is logged) and joins the threads of handshakes that have ended.
//
// The runner knows each running handshake's descriptor only until the handshake returns: it is
// withdrawn, under entriesLock, before the connection is handed on, so no shutdown can reach a
// descriptor that has since been released and given to someone else.
//
// Locks: entriesLock guards the entries, the limits and whether handshakes are admitted. It is
// never held while a handshake or its finish runs; the log's lock is the only one taken inside it.
class HandshakeRunner {
public:
    // Runs on the handshake's thread. It must leave the socket where it is, or move it into the
    // connection it returns (which may have failed); null refuses the viewer.
    using Handshake = std::function<std::unique_ptr<ClientConnection>(platform::Socket& socket)>;
    // Runs on the handshake's thread with the connection, after the runner has let go of its socket.
    using Finish = std::function<void(std::unique_ptr<ClientConnection>)>;
    enum class Admission { Started, TooManyHandshakes, TooManyConnections, TooManyFromAddress, Closed };

    HandshakeRunner(DebugLog& log, Handshake handshake, Finish finish);
    ~HandshakeRunner();
    HandshakeRunner(const HandshakeRunner&) = delete;
    HandshakeRunner& operator=(const HandshakeRunner&) = delete;

    // Starts admitting handshakes under these limits, and the watcher. Called while closed.
    void Open(const HandshakeLimits& limits);
    // From any thread; returns at once. Started: the handshake runs on a new thread. Otherwise
    // (over a limit, or closed) the socket has been shut down and released. `registered` is the
    // number of connections the caller holds now; `address` is the peer's address (empty when it
    // has none, as for a socket pair: such handshakes count only against the overall limits).
    Admission Run(platform::Socket socket, int registered, const std::string& address = {});
    // Running handshakes.
    int InProgress() const;
    // Shuts every running handshake's socket down (each then fails), without waiting for any
    // thread: for an end of the process that cannot wait. From any thread.
    void ShutDownAll();
    // Admits no more handshakes, shuts every running one's socket down and returns when every
    // handshake thread (its finish included) and the watcher have ended. Not from a handshake.
    void Close();

private:
    struct Entry {
        platform::Socket socket;  // until the handshake's thread takes it
        int descriptor = -1;      // while the runner may shut it down
        std::chrono::steady_clock::time_point deadline;
        bool expired = false;
        bool finished = false;
        std::string group;  // AddressGroup of the peer, empty when not counted per address
        std::thread thread;
    };

    void RunOne(Entry& entry);
    // One handshake of this group has ended; under entriesLock_.
    void ReleaseGroup(const std::string& group);
    void Watch();
    void ShutDownExpired(std::chrono::steady_clock::time_point now,
                         std::chrono::steady_clock::time_point& next);

    DebugLog& log_;
    const Handshake handshake_;
    const Finish finish_;

    mutable std::mutex entriesLock_;
    std::condition_variable entriesChanged_;
    std::list<Entry> entries_;
    HandshakeLimits limits_;
    bool open_ = false;
    int running_ = 0;  // entries whose handshake has not finished
    std::map<std::string, int> runningByGroup_;  // the same, per address group (none at 0)
    std::thread watcher_;
};

}  // namespace tessmirel
