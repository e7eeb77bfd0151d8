#include "platform/linux/web/ViewerHandOff.h"

#include <utility>

namespace tessmirel::platform {

ViewerHandOff::ViewerHandOff(WebViewerSink& sink, std::size_t queueLimit)
    : sink_(sink), queueLimit_(queueLimit), thread_([this] { Run(); }) {}

ViewerHandOff::~ViewerHandOff() { Stop(); }

bool ViewerHandOff::Push(Socket socket, std::string peerAddress) {
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        if (stopping_ || queue_.size() >= queueLimit_) return false;
        queue_.push_back(Waiting{std::move(socket), std::move(peerAddress)});
    }
    queueChanged_.notify_one();
    return true;
}

void ViewerHandOff::Stop() {
    std::deque<Waiting> dropped;
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    queueChanged_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void ViewerHandOff::Run() {
    for (;;) {
        Waiting next;
        {
            std::unique_lock<std::mutex> hold(queueLock_);
            queueChanged_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        sink_.AdoptViewer(std::move(next.socket), next.peerAddress);
    }
}

}  // namespace tessmirel::platform
