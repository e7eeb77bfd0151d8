#pragma once

#include <functional>

namespace tessmirel::platform {

// The event loop of the user-interface thread, where the hidden main window, the options sheet,
// the notification area and the message boxes live.
class UiLoop {
public:
    virtual ~UiLoop() = default;
    // True on the thread that runs the loop.
    virtual bool OnUiThread() const = 0;
    // Runs the task on the user-interface thread later, in the order posted; from any thread.
    // Never waits for the user-interface thread.
    virtual void Post(std::function<void()> task) = 0;
    // The quit message: ends the loop (and any modal loop inside it) with the code. A quit
    // posted before Run() makes Run() return at once.
    virtual void PostQuit(int code) = 0;
    // Whether the quit message has been posted (it may not have been handled yet).
    virtual bool QuitPosted() const = 0;
    // Runs until the quit message; the code it carried.
    virtual int Run() = 0;
    // What happens when the main window is closed from outside (a termination signal); runs on
    // the user-interface thread.
    virtual void SetCloseHandler(std::function<void()> handler) = 0;
    // Told by the user-interface thread before and after it waits for other threads (a server
    // stop joins the server's threads). While it waits, a thread that asks it for something
    // must not wait for the answer, or both would wait for ever.
    virtual void SetWaitingForOtherThreads(bool waiting) = 0;
};

}  // namespace tessmirel::platform
