#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace tessmirel::platform {

// Whether this host's name can be had and resolves, found out off the caller's thread: on a
// device that cannot reach a name server the lookup may take ten seconds or more to fail, and
// neither listening nor a viewer may wait for that.
//
// Construction starts the lookup; Poll() may be called from one thread at a time, as often as
// wanted. The destructor never waits for a lookup still under way: the lookup thread touches
// only state it shares with this object, so it may end on its own afterwards.
class HostNameCheck {
public:
    enum class Outcome { Pending, NoHostName, NoHostInformation, Resolved };

    HostNameCheck();
    ~HostNameCheck();
    HostNameCheck(const HostNameCheck&) = delete;
    HostNameCheck& operator=(const HostNameCheck&) = delete;

    Outcome Poll() const { return state_->outcome.load(); }

private:
    struct State {
        std::atomic<Outcome> outcome{Outcome::Pending};
    };

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace tessmirel::platform
