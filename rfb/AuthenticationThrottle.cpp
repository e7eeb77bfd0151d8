#include "rfb/AuthenticationThrottle.h"

#include <algorithm>
#include <utility>

namespace tessmirel {

namespace {

// Whole seconds, rounded up, so that a block with time left never reads as 0 s.
std::chrono::seconds CeilSeconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::ceil<std::chrono::seconds>(duration);
}

}  // namespace

AuthenticationThrottle::AuthenticationThrottle(SecurityReport& report, Clock clock)
    : AuthenticationThrottle(report, std::move(clock), Policy{}) {}

AuthenticationThrottle::AuthenticationThrottle(SecurityReport& report, Clock clock, Policy policy)
    : report_(report), clock_(std::move(clock)), policy_(policy) {}

bool AuthenticationThrottle::MayAttempt(const std::string& address) {
    const TimePoint now = clock_();
    std::chrono::seconds remaining{0};
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        auto found = entries_.find(address);
        if (found == entries_.end() || found->second.failures < policy_.threshold) return true;
        Entry& entry = found->second;
        if (now >= entry.blockedUntil) return true;
        if (entry.refusalReported) return false;
        entry.refusalReported = true;
        remaining = CeilSeconds(entry.blockedUntil - now);
    }
    report_.ConnectionRefused(address, remaining);
    return false;
}

void AuthenticationThrottle::RecordFailure(const std::string& address) {
    const TimePoint now = clock_();
    int failures = 0;
    std::chrono::seconds block{0};
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        if (entries_.find(address) == entries_.end()) MakeRoom(now);
        Entry& entry = entries_[address];
        failures = ++entry.failures;
        if (failures >= policy_.threshold) {
            entry.block = failures == policy_.threshold
                              ? policy_.firstBlock
                              : std::min(entry.block * 2, policy_.longestBlock);
            entry.blockedUntil = now + entry.block;
            entry.refusalReported = false;
            block = entry.block;
        }
    }
    report_.PasswordRefused(address, failures);
    if (block.count() > 0) report_.AddressBlocked(address, block);
}

void AuthenticationThrottle::RecordSuccess(const std::string& address) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    entries_.erase(address);
}

void AuthenticationThrottle::MakeRoom(TimePoint now) {
    if (entries_.size() < policy_.capacity) return;
    // Addresses that are not blocked go first (their few failures are the least to lose)...
    for (auto it = entries_.begin(); it != entries_.end();) {
        it = it->second.failures < policy_.threshold || now >= it->second.blockedUntil
                 ? entries_.erase(it)
                 : std::next(it);
    }
    if (entries_.size() < policy_.capacity) return;
    // ...then the block that would end soonest.
    auto soonest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.blockedUntil < b.second.blockedUntil;
    });
    entries_.erase(soonest);
}

}  // namespace tessmirel
