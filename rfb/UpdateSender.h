#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "rfb/RequestedMessage.h"
#include "rfb/SharedUpdates.h"

namespace tessmirel {

// What the mailbox carries: a whole-screen shared update (push) or the rectangles of a
// requested one.
struct OutgoingUpdate {
    UpdateLease shared;
    RequestedMessage requested;
    // Whole server messages that go out before the update (the modern protocol's cut text);
    // an item may carry these alone.
    std::vector<std::uint8_t> messages;
    explicit operator bool() const { return static_cast<bool>(shared) || requested.Any() || !messages.empty(); }
};

// A connection's sender thread and its mailbox of one slot. The update thread posts; the
// sender takes the update out, hands it to `transmit` (which puts it on the wire under the
// connection's sendLock and says whether it went out whole), counts it, gives its buffers back
// and marks itself free. A viewer still taking an update is busy, and the update thread skips
// it rather than waiting on its socket.
//
// Locks: mailboxLock_ guards the mailbox and the sending/stopped state; it is never held while
// `transmit` runs or while the thread is started, and may be taken inside sendLock (a failed
// send stops the sender through the connection's Close()).
class UpdateSender {
  public:
    using Transmit = std::function<bool(const OutgoingUpdate&)>;
    explicit UpdateSender(Transmit transmit) : transmit_(std::move(transmit)) {}
    // Stop() and Join() must have run: the owner ends the thread before its own state goes.
    ~UpdateSender() { Join(); }
    UpdateSender(const UpdateSender&) = delete;
    UpdateSender& operator=(const UpdateSender&) = delete;

    // Puts an update into the empty mailbox, starting the thread with the first; false when
    // stopped, or when the thread could not be started (`startFailed` has then run). Only one
    // thread posts (the one that serves the connection).
    bool Post(OutgoingUpdate update, const std::function<void()>& startFailed);
    // An update is in the mailbox or on its way out.
    bool Busy();
    // Returns once the sender is free or stopped.
    void WaitIdle();
    // Ends the sender at its next look at the mailbox; any thread, any number of times.
    void Stop();
    void Join();
    // Updates that went out whole.
    std::int32_t Sent() const { return sent_.load(); }
    // Before the first Post(): called on the sender thread each time it has become free, so the
    // update thread can serve a request that came while the sender was still busy.
    void OnIdle(std::function<void()> idle) { idle_ = std::move(idle); }

  private:
    void Loop();

    Transmit transmit_;
    std::mutex mailboxLock_;
    std::condition_variable mailboxSignal_;
    OutgoingUpdate mailbox_;  // the update waiting for the sender; empty when none
    bool sending_ = false;    // an update is in the mailbox or on its way out
    bool stop_ = false;       // closed: the sender ends
    // Written by the posting thread only, before the sender exists.
    bool started_ = false;
    std::thread thread_;
    std::atomic<std::int32_t> sent_{0};
    std::function<void()> idle_;  // set before the thread starts
};

}  // namespace tessmirel
