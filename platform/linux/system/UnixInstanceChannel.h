#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/InstanceChannel.h"
#include "platform/UiLoop.h"

namespace tessmirel::platform {

// The single-instance signal without a toolkit: a Unix stream socket named "Tessmirel" in a
// directory (the home directory), spoken to exactly as the control panel's channel is (one
// request byte, one answer byte once the request handler has returned), so that a headless
// instance and a panel instance of the same home find each other. The first instance answers
// on a thread of its own, which runs the handler on the user-interface loop and waits for it.
class UnixInstanceChannel final : public InstanceChannel {
public:
    UnixInstanceChannel(const std::string& directory, UiLoop& loop);
    ~UnixInstanceChannel() override;
    UnixInstanceChannel(const UnixInstanceChannel&) = delete;
    UnixInstanceChannel& operator=(const UnixInstanceChannel&) = delete;

    bool ClaimFirstInstance() override;
    void SetRequestHandler(std::function<void()> handler) override;

    const std::string& SocketPath() const { return socketPath_; }

private:
    struct State;
    void Answer();
    void AnswerOne(int connection);

    std::string socketPath_;
    UiLoop& loop_;
    std::shared_ptr<State> state_;
    int listener_ = -1;
    int stopDescriptor_ = -1;
    std::thread answering_;
};

}  // namespace tessmirel::platform
