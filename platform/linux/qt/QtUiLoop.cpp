#include "platform/linux/qt/QtUiLoop.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "platform/linux/system/TerminationSignals.h"

namespace tessmirel::platform {

QtUiLoop::QtUiLoop() = default;

QtUiLoop::~QtUiLoop() {
    terminationNotifier_.reset();
    if (terminationDescriptor_ >= 0) ::close(terminationDescriptor_);
}

bool QtUiLoop::OnUiThread() const {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtUiLoop::Post(std::function<void()> task) {
    // Queued on the context object: tasks still pending when it goes are dropped.
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

void QtUiLoop::PostQuit(int code) {
    if (!quitPosted_.exchange(true)) quitCode_.store(code);
    // exit() ends every loop running on the thread, the modal ones included.
    if (OnUiThread())
        QCoreApplication::exit(quitCode_.load());
    else
        Post([this] { QCoreApplication::exit(quitCode_.load()); });
}

bool QtUiLoop::QuitPosted() const { return quitPosted_.load(); }

int QtUiLoop::Run() {
    int code = quitPosted_.load() ? quitCode_.load() : QCoreApplication::exec();
    {
        std::lock_guard<std::mutex> hold(answerLock_);
        loopEnded_ = true;
    }
    answerChanged_.notify_all();
    return quitPosted_.load() ? quitCode_.load() : code;
}

void QtUiLoop::SetCloseHandler(std::function<void()> handler) {
    closeHandler_ = std::move(handler);
    if (terminationNotifier_) return;
    terminationDescriptor_ = TerminationSignalDescriptor();
    if (terminationDescriptor_ < 0) {
        std::fputs("tessmirel: termination signals cannot be watched\n", stderr);
        return;
    }
    terminationNotifier_ =
        std::make_unique<QSocketNotifier>(terminationDescriptor_, QSocketNotifier::Read);
    QObject::connect(terminationNotifier_.get(), &QSocketNotifier::activated, &context_,
                     [this] { OnTerminationSignal(); });
}

void QtUiLoop::OnTerminationSignal() {
    signalfd_siginfo info{};
    while (::read(terminationDescriptor_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    if (closeHandler_) closeHandler_();
}

void QtUiLoop::SetWaitingForOtherThreads(bool waiting) {
    {
        std::lock_guard<std::mutex> hold(answerLock_);
        waitingForOthers_ = waiting;
    }
    answerChanged_.notify_all();
}

bool QtUiLoop::WaitForAnswer(const std::shared_ptr<bool>& answered) {
    std::unique_lock<std::mutex> hold(answerLock_);
    answerChanged_.wait(hold, [&] { return *answered || waitingForOthers_ || loopEnded_; });
    return *answered;
}

void QtUiLoop::MarkAnswered(const std::shared_ptr<bool>& answered) {
    {
        std::lock_guard<std::mutex> hold(answerLock_);
        *answered = true;
    }
    answerChanged_.notify_all();
}

}  // namespace tessmirel::platform
