#include "platform/HostNameCheck.h"

#include <string>
#include <system_error>

#include "platform/Socket.h"

namespace tessmirel::platform {

namespace {

HostNameCheck::Outcome LookUpThisHost() {
    std::optional<std::string> name = HostName();
    if (!name) return HostNameCheck::Outcome::NoHostName;
    if (!LookUpHostAddresses(*name)) return HostNameCheck::Outcome::NoHostInformation;
    return HostNameCheck::Outcome::Resolved;
}

}  // namespace

HostNameCheck::HostNameCheck() : state_(std::make_shared<State>()) {
    try {
        thread_ = std::thread([state = state_] { state->outcome.store(LookUpThisHost()); });
    } catch (const std::system_error&) {
        // Without a thread the lookup is not worth waiting for here: nothing is reported.
        state_->outcome.store(Outcome::Resolved);
    }
}

HostNameCheck::~HostNameCheck() {
    if (!thread_.joinable()) return;
    if (state_->outcome.load() != Outcome::Pending)
        thread_.join();
    else
        thread_.detach();
}

}  // namespace tessmirel::platform
