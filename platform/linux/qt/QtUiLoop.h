#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/UiLoop.h"

namespace tessmirel::platform {

// The user-interface thread's loop on the application object's event loop. It also turns
// SIGINT and SIGTERM (blocked in every thread beforehand) into the close of the main window.
class QtUiLoop final : public UiLoop {
public:
    QtUiLoop();
    ~QtUiLoop() override;

    bool OnUiThread() const override;
    void Post(std::function<void()> task) override;
    void PostQuit(int code) override;
    bool QuitPosted() const override;
    int Run() override;
    void SetCloseHandler(std::function<void()> handler) override;
    void SetWaitingForOtherThreads(bool waiting) override;

    // For a thread that asked the user-interface thread for something and must wait for the
    // answer: returns true once `answered` was marked by MarkAnswered(), false when it stopped
    // waiting because the user-interface thread waits for other threads or its loop has ended.
    bool WaitForAnswer(const std::shared_ptr<bool>& answered);
    void MarkAnswered(const std::shared_ptr<bool>& answered);

private:
    void OnTerminationSignal();

    QObject context_;
    std::unique_ptr<QSocketNotifier> terminationNotifier_;
    int terminationDescriptor_ = -1;
    std::function<void()> closeHandler_;
    std::atomic<bool> quitPosted_{false};
    std::atomic<int> quitCode_{0};

    std::mutex answerLock_;
    std::condition_variable answerChanged_;
    bool waitingForOthers_ = false;
    bool loopEnded_ = false;
};

}  // namespace tessmirel::platform
