#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "rfb/SecurityReport.h"

namespace tessmirel {

// Makes password guessing cost the guesser alone: after `threshold` wrong answers in a row from
// one address, that address's connections are refused for `firstBlock`; each further wrong
// answer (one is let through whenever a block has run out) doubles the block, up to
// `longestBlock`. A right answer forgets the address. Other addresses are not affected. An IPv6
// address counts by its /64 (AddressGroup), since one host may hold all of it.
//
// Answers still outstanding count against the address as if they were wrong: an address with
// `threshold - failures` handshakes waiting for their answers gets no further challenge, and
// when a block has run out only one challenge is out at a time. Without that, one address
// opening many connections at once would get a guess on each of them per block.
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
        // Addresses remembered at most, so many addresses cannot take memory without bound. An
        // address is forgotten only when it has nothing left to count: no block running and no
        // wrong answer for `longestBlock`. Addresses that find the table full share one entry,
        // the overflow, which is judged like one address; a right answer does not clear it,
        // since it speaks for one of its addresses only.
        std::size_t capacity = 4096;
    };

    explicit AuthenticationThrottle(SecurityReport& report, Clock clock = std::chrono::steady_clock::now);
    AuthenticationThrottle(SecurityReport& report, Clock clock, Policy policy);

    // One challenge given to an address, from the moment it is sent until its answer is judged.
    // An attempt that ends without Succeeded or Failed (the viewer left before answering) has
    // guessed nothing and only frees its place.
    class Attempt {
    public:
        Attempt(Attempt&& other) noexcept;
        Attempt& operator=(Attempt&& other) noexcept;
        Attempt(const Attempt&) = delete;
        Attempt& operator=(const Attempt&) = delete;
        ~Attempt();

        void Succeeded();
        void Failed();

    private:
        friend class AuthenticationThrottle;
        Attempt(AuthenticationThrottle& throttle, std::string key, std::string address);

        AuthenticationThrottle* throttle_;  // null once the attempt has ended
        std::string key_;      // the entry it counts against
        std::string address_;  // the peer, for the report
    };

    // An attempt for `address`, or nothing while the address is blocked or has as many answers
    // outstanding as it may still get wrong: the connection is then refused without a challenge.
    std::optional<Attempt> Begin(const std::string& address);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Entry {
        int failures = 0;
        int outstanding = 0;  // attempts begun whose answers are not judged yet
        std::chrono::seconds block{0};
        TimePoint blockedUntil{};
        bool refusalReported = false;
        TimePoint lastFailure{};
    };
    void EndAttempt(const std::string& key);
    void RecordFailure(const std::string& key, const std::string& address);
    void RecordSuccess(const std::string& key);
    // The entry an address counts against: its group's, or the overflow when the table is full
    // and holds nothing to forget. Under entriesLock_.
    std::string KeyFor(const std::string& address, TimePoint now);
    // Forgets the entries that have nothing left to count; under entriesLock_.
    void MakeRoom(TimePoint now);

    SecurityReport& report_;
    Clock clock_;
    Policy policy_;
    std::mutex entriesLock_;
    std::map<std::string, Entry> entries_;
};

}  // namespace tessmirel
