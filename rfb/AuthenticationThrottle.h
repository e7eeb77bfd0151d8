#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "rfb/SecurityReport.h"

namespace tessmirel {

// Makes password guessing cost the guesser alone: after `threshold` wrong answers in a row from
// one address, that address's connections are refused for `firstBlock`; each further wrong
// answer (one is let through whenever a block has run out) doubles the block, up to
// `longestBlock`. A right answer forgets the address. Other addresses are not affected.
//
// One per server, shared by all its handshakes: safe to call from several threads at once.
// entriesLock_ guards the table and is never held while the report runs.
class AuthenticationThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    struct Policy {
        int threshold = 5;
        std::chrono::seconds firstBlock{10};
        std::chrono::seconds longestBlock{600};
        // Addresses remembered at most; past it the blocks that end soonest are forgotten
        // first, so many addresses cannot take memory without bound.
        std::size_t capacity = 4096;
    };

    explicit AuthenticationThrottle(SecurityReport& report, Clock clock = std::chrono::steady_clock::now);
    AuthenticationThrottle(SecurityReport& report, Clock clock, Policy policy);

    // False while `address` is blocked: the connection is to be refused without a challenge.
    bool MayAttempt(const std::string& address);
    void RecordFailure(const std::string& address);
    void RecordSuccess(const std::string& address);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Entry {
        int failures = 0;
        std::chrono::seconds block{0};
        TimePoint blockedUntil{};
        bool refusalReported = false;
    };
    // Makes room for one more address; under entriesLock_.
    void MakeRoom(TimePoint now);

    SecurityReport& report_;
    Clock clock_;
    Policy policy_;
    std::mutex entriesLock_;
    std::map<std::string, Entry> entries_;
};

}  // namespace tessmirel
