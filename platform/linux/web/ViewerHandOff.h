#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Socket.h"
#include "platform/WebViewerSink.h"

namespace tessmirel::platform {

// The thread that hands WebSocket viewers to the sink one at a time, so that a viewer's RFB
// handshake (which blocks) never holds up the web listener's own thread. Viewers wait in a
// queue of bounded length; one that finds it full is refused (its socket closed).
class ViewerHandOff {
public:
    ViewerHandOff(WebViewerSink& sink, std::size_t queueLimit);
    ~ViewerHandOff();
    ViewerHandOff(const ViewerHandOff&) = delete;
    ViewerHandOff& operator=(const ViewerHandOff&) = delete;

    // False when the queue is full or the hand-off has stopped; the socket is then closed.
    bool Push(Socket socket, std::string peerAddress);
    // Ends the thread after the viewer it is handing over, if any; queued viewers are closed.
    void Stop();

private:
    struct Waiting {
        Socket socket;
        std::string peerAddress;
    };
    void Run();

    WebViewerSink& sink_;
    const std::size_t queueLimit_;
    std::mutex queueLock_;  // guards queue_ and stopping_
    std::condition_variable queueChanged_;
    std::deque<Waiting> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tessmirel::platform
