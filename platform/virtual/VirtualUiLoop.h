#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/UiLoop.h"

namespace tessmirel::platform {

// An in-memory event loop: Run() works off posted tasks in order on the calling thread until
// the quit message. The thread that constructs it is the user-interface thread until Run()
// starts on another.
class VirtualUiLoop final : public UiLoop {
public:
    VirtualUiLoop();

    bool OnUiThread() const override;
    void Post(std::function<void()> task) override;
    void PostQuit(int code) override;
    bool QuitPosted() const override;
    int Run() override;
    void SetCloseHandler(std::function<void()> handler) override;
    void SetWaitingForOtherThreads(bool waiting) override;

    // The main window closed from outside: posts the close handler.
    void CloseFromOutside();
    // Runs the tasks posted so far (and those they post) on the calling thread; for tests
    // that act as the user-interface thread between steps.
    void RunPending();
    bool WaitingForOtherThreads() const;

private:
    bool TakeTask(std::function<void()>& task, bool wait);

    mutable std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    std::function<void()> closeHandler_;
    std::thread::id uiThread_;
    bool quitPosted_ = false;
    int quitCode_ = 0;
    bool waiting_ = false;
};

}  // namespace tessmirel::platform
