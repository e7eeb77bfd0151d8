#include "platform/virtual/VirtualUiLoop.h"

namespace tessmirel::platform {

VirtualUiLoop::VirtualUiLoop() : uiThread_(std::this_thread::get_id()) {}

bool VirtualUiLoop::OnUiThread() const {
    std::lock_guard<std::mutex> hold(lock_);
    return std::this_thread::get_id() == uiThread_;
}

void VirtualUiLoop::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

void VirtualUiLoop::PostQuit(int code) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!quitPosted_) quitCode_ = code;
        quitPosted_ = true;
    }
    posted_.notify_all();
}

bool VirtualUiLoop::QuitPosted() const {
    std::lock_guard<std::mutex> hold(lock_);
    return quitPosted_;
}

bool VirtualUiLoop::TakeTask(std::function<void()>& task, bool wait) {
    std::unique_lock<std::mutex> hold(lock_);
    if (wait) posted_.wait(hold, [this] { return !tasks_.empty() || quitPosted_; });
    if (tasks_.empty() || (wait && quitPosted_)) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
    return true;
}

int VirtualUiLoop::Run() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        uiThread_ = std::this_thread::get_id();
    }
    std::function<void()> task;
    while (TakeTask(task, true)) task();
    std::lock_guard<std::mutex> hold(lock_);
    return quitCode_;
}

void VirtualUiLoop::RunPending() {
    std::function<void()> task;
    while (TakeTask(task, false)) task();
}

void VirtualUiLoop::SetCloseHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> hold(lock_);
    closeHandler_ = std::move(handler);
}

void VirtualUiLoop::CloseFromOutside() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler = closeHandler_;
    }
    if (handler) Post(handler);
}

void VirtualUiLoop::SetWaitingForOtherThreads(bool waiting) {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_ = waiting;
}

bool VirtualUiLoop::WaitingForOtherThreads() const {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_;
}

}  // namespace tessmirel::platform
