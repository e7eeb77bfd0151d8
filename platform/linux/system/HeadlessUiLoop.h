#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/UiLoop.h"

namespace tessmirel::platform {

// The user-interface loop of a run without the control panel: posted tasks run in order on the
// thread that calls Run(), woken through an eventfd; SIGINT and SIGTERM (blocked in every thread
// beforehand) become the close handler, as a window closed from outside would. Needs no toolkit.
// The thread that constructs it is the user-interface thread.
class HeadlessUiLoop final : public UiLoop {
public:
    HeadlessUiLoop();
    ~HeadlessUiLoop() override;
    HeadlessUiLoop(const HeadlessUiLoop&) = delete;
    HeadlessUiLoop& operator=(const HeadlessUiLoop&) = delete;

    bool OnUiThread() const override;
    void Post(std::function<void()> task) override;
    void PostQuit(int code) override;
    bool QuitPosted() const override;
    int Run() override;
    void SetCloseHandler(std::function<void()> handler) override;
    // Nothing waits for this loop's answers, so there is nothing to release.
    void SetWaitingForOtherThreads(bool) override {}

private:
    void Wake();
    // Runs the tasks posted so far; false once the quit message has been posted.
    bool RunPosted();

    const std::thread::id uiThread_;
    int wakeDescriptor_ = -1;
    int terminationDescriptor_ = -1;
    std::function<void()> closeHandler_;
    std::mutex tasksLock_;  // guards tasks_
    std::deque<std::function<void()>> tasks_;
    std::atomic<bool> quitPosted_{false};
    std::atomic<int> quitCode_{0};
};

}  // namespace tessmirel::platform
