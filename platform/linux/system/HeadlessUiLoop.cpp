#include "platform/linux/system/HeadlessUiLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/linux/system/TerminationSignals.h"

namespace tessmirel::platform {

HeadlessUiLoop::HeadlessUiLoop()
    : uiThread_(std::this_thread::get_id()),
      wakeDescriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeDescriptor_ < 0) std::fputs("tessmirel: the user-interface loop cannot be woken\n", stderr);
}

HeadlessUiLoop::~HeadlessUiLoop() {
    if (terminationDescriptor_ >= 0) ::close(terminationDescriptor_);
    if (wakeDescriptor_ >= 0) ::close(wakeDescriptor_);
}

bool HeadlessUiLoop::OnUiThread() const { return std::this_thread::get_id() == uiThread_; }

void HeadlessUiLoop::Wake() {
    const std::uint64_t one = 1;
    if (wakeDescriptor_ >= 0) (void)::write(wakeDescriptor_, &one, sizeof one);
}

void HeadlessUiLoop::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> hold(tasksLock_);
        tasks_.push_back(std::move(task));
    }
    Wake();
}

void HeadlessUiLoop::PostQuit(int code) {
    if (!quitPosted_.exchange(true)) quitCode_.store(code);
    Wake();
}

bool HeadlessUiLoop::QuitPosted() const { return quitPosted_.load(); }

bool HeadlessUiLoop::RunPosted() {
    for (;;) {
        if (quitPosted_.load()) return false;
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> hold(tasksLock_);
            if (tasks_.empty()) return true;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

int HeadlessUiLoop::Run() {
    while (RunPosted()) {
        pollfd watched[2] = {{wakeDescriptor_, POLLIN, 0}, {terminationDescriptor_, POLLIN, 0}};
        const nfds_t count = terminationDescriptor_ >= 0 ? 2 : 1;
        if (::poll(watched, count, -1) < 0) {
            if (errno == EINTR) continue;
            std::perror("tessmirel: user-interface loop");
            break;
        }
        std::uint64_t wakes = 0;
        if (watched[0].revents != 0) (void)::read(wakeDescriptor_, &wakes, sizeof wakes);
        if (count == 2 && watched[1].revents != 0) {
            signalfd_siginfo info{};
            while (::read(terminationDescriptor_, &info, sizeof info) ==
                   static_cast<ssize_t>(sizeof info)) {
            }
            if (closeHandler_) closeHandler_();
        }
    }
    // Tasks still pending at the quit are dropped with the loop, as a window's are.
    return quitCode_.load();
}

void HeadlessUiLoop::SetCloseHandler(std::function<void()> handler) {
    closeHandler_ = std::move(handler);
    if (terminationDescriptor_ >= 0) return;
    terminationDescriptor_ = TerminationSignalDescriptor();
    if (terminationDescriptor_ < 0)
        std::fputs("tessmirel: termination signals cannot be watched\n", stderr);
}

}  // namespace tessmirel::platform
