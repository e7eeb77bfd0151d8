#include "rfb/UpdateSender.h"

#include <system_error>

namespace tessmirel {

bool UpdateSender::Post(OutgoingUpdate update, const std::function<void()>& startFailed) {
    // Only the thread that serves the connection posts, so only it starts the sender; the
    // thread is made outside mailboxLock_.
    if (!started_) {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            if (startFailed) startFailed();
            return false;
        }
        started_ = true;
    }
    {
        std::lock_guard<std::mutex> hold(mailboxLock_);
        if (stop_) return false;
        mailbox_ = std::move(update);
        sending_ = true;
    }
    mailboxSignal_.notify_all();
    return true;
}

bool UpdateSender::Busy() {
    std::lock_guard<std::mutex> hold(mailboxLock_);
    return sending_;
}

void UpdateSender::WaitIdle() {
    std::unique_lock<std::mutex> hold(mailboxLock_);
    mailboxSignal_.wait(hold, [this] { return !sending_ || stop_; });
}

void UpdateSender::Stop() {
    {
        std::lock_guard<std::mutex> hold(mailboxLock_);
        stop_ = true;
    }
    mailboxSignal_.notify_all();
}

void UpdateSender::Join() {
    if (thread_.joinable()) thread_.join();
}

void UpdateSender::Loop() {
    for (;;) {
        OutgoingUpdate update;
        {
            std::unique_lock<std::mutex> hold(mailboxLock_);
            mailboxSignal_.wait(hold, [this] { return static_cast<bool>(mailbox_) || stop_; });
            if (stop_) return;
            update = std::move(mailbox_);
            mailbox_ = OutgoingUpdate{};
        }
        if (transmit_(update)) sent_.fetch_add(1);
        // Given back before the update thread can see the sender free, so the buffer is free too.
        update.shared.Release();
        update.requested.rectangles.clear();
        {
            std::lock_guard<std::mutex> hold(mailboxLock_);
            sending_ = false;
        }
        mailboxSignal_.notify_all();
        if (idle_) idle_();
    }
}

}  // namespace tessmirel
