#include "server/HandshakeRunner.h"

#include "platform/AddressGroup.h"

#include <system_error>
#include <utility>
#include <vector>

namespace tessmirel {

using Clock = std::chrono::steady_clock;

HandshakeRunner::HandshakeRunner(DebugLog& log, Handshake handshake, Finish finish)
    : log_(log), handshake_(std::move(handshake)), finish_(std::move(finish)) {}

HandshakeRunner::~HandshakeRunner() { Close(); }

void HandshakeRunner::Open(const HandshakeLimits& limits) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    limits_ = limits;
    open_ = true;
    if (!watcher_.joinable()) watcher_ = std::thread([this] { Watch(); });
}

HandshakeRunner::Admission HandshakeRunner::Run(platform::Socket socket, int registered,
                                                const std::string& address) {
    const std::string group = address.empty() ? std::string() : platform::AddressGroup(address);
    std::lock_guard<std::mutex> hold(entriesLock_);
    Admission refusal = Admission::Started;
    auto counted = group.empty() ? runningByGroup_.end() : runningByGroup_.find(group);
    if (!open_)
        refusal = Admission::Closed;
    else if (counted != runningByGroup_.end() && counted->second >= limits_.perAddress)
        refusal = Admission::TooManyFromAddress;
    else if (running_ >= limits_.handshakes)
        refusal = Admission::TooManyHandshakes;
    else if (registered + running_ >= limits_.connections)
        refusal = Admission::TooManyConnections;
    if (refusal != Admission::Started) {
        socket.ShutdownBoth();
        return refusal;
    }
    Entry& entry = entries_.emplace_back();
    entry.descriptor = socket.Descriptor();
    entry.socket = std::move(socket);
    entry.deadline = Clock::now() + limits_.deadline;
    entry.group = group;
    try {
        entry.thread = std::thread([this, &entry] { RunOne(entry); });
    } catch (const std::system_error&) {
        // No thread, no handshake: the socket goes with its entry, still under the lock.
        entry.socket.ShutdownBoth();
        entries_.pop_back();
        return Admission::TooManyHandshakes;
    }
    ++running_;
    if (!group.empty()) ++runningByGroup_[group];
    entriesChanged_.notify_all();
    return Admission::Started;
}

int HandshakeRunner::InProgress() const {
    std::lock_guard<std::mutex> hold(entriesLock_);
    return running_;
}

void HandshakeRunner::ShutDownAll() {
    std::lock_guard<std::mutex> hold(entriesLock_);
    open_ = false;
    for (Entry& entry : entries_) platform::ShutdownDescriptor(entry.descriptor);
}

void HandshakeRunner::RunOne(Entry& entry) {
    platform::Socket socket;
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        socket = std::move(entry.socket);
    }
    std::unique_ptr<ClientConnection> connection = handshake_(socket);
    bool expired = false;
    std::chrono::milliseconds deadline{};
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        entry.descriptor = -1;
        expired = entry.expired;
        deadline = limits_.deadline;
    }
    if (expired) {
        log_.Write(FormatLogLine("# Handshake not finished within %lld ms: connection closed\n",
                                 static_cast<long long>(deadline.count())));
        if (connection) connection->Close();
    }
    // Released here, after its number was withdrawn, when the handshake did not take it.
    socket.Release();
    if (connection) finish_(std::move(connection));
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        entry.finished = true;
        --running_;
        ReleaseGroup(entry.group);
    }
    entriesChanged_.notify_all();
}

void HandshakeRunner::ReleaseGroup(const std::string& group) {
    if (group.empty()) return;
    auto counted = runningByGroup_.find(group);
    if (counted != runningByGroup_.end() && --counted->second <= 0) runningByGroup_.erase(counted);
}

void HandshakeRunner::ShutDownExpired(Clock::time_point now, Clock::time_point& next) {
    for (Entry& entry : entries_) {
        if (entry.expired || entry.descriptor < 0) continue;
        if (entry.deadline <= now) {
            entry.expired = true;
            platform::ShutdownDescriptor(entry.descriptor);
        } else if (entry.deadline < next) {
            next = entry.deadline;
        }
    }
}

void HandshakeRunner::Watch() {
    std::unique_lock<std::mutex> hold(entriesLock_);
    for (;;) {
        std::vector<std::thread> ended;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->finished) {
                ended.push_back(std::move(it->thread));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        if (!ended.empty()) {
            hold.unlock();
            for (std::thread& thread : ended) thread.join();
            hold.lock();
            continue;
        }
        if (!open_ && entries_.empty()) return;
        Clock::time_point next = Clock::time_point::max();
        ShutDownExpired(Clock::now(), next);
        if (next == Clock::time_point::max())
            entriesChanged_.wait(hold);
        else
            entriesChanged_.wait_until(hold, next);
    }
}

void HandshakeRunner::Close() {
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        open_ = false;
        for (Entry& entry : entries_) platform::ShutdownDescriptor(entry.descriptor);
    }
    entriesChanged_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

}  // namespace tessmirel
