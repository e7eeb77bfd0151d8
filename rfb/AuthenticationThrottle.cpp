#include "rfb/AuthenticationThrottle.h"

#include <algorithm>
#include <utility>

#include "platform/AddressGroup.h"

namespace tessmirel {

namespace {

// Whole seconds, rounded up, so that a block with time left never reads as 0 s.
std::chrono::seconds CeilSeconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::ceil<std::chrono::seconds>(duration);
}

// Cannot be a peer's address or group: those are numeric.
constexpr char kOverflowKey[] = "(addresses beyond the table)";

}  // namespace

AuthenticationThrottle::AuthenticationThrottle(SecurityReport& report, Clock clock)
    : AuthenticationThrottle(report, std::move(clock), Policy{}) {}

AuthenticationThrottle::AuthenticationThrottle(SecurityReport& report, Clock clock, Policy policy)
    : report_(report), clock_(std::move(clock)), policy_(policy) {}

AuthenticationThrottle::Attempt::Attempt(AuthenticationThrottle& throttle, std::string key, std::string address)
    : throttle_(&throttle), key_(std::move(key)), address_(std::move(address)) {}

AuthenticationThrottle::Attempt::Attempt(Attempt&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr)),
      key_(std::move(other.key_)),
      address_(std::move(other.address_)) {}

AuthenticationThrottle::Attempt& AuthenticationThrottle::Attempt::operator=(Attempt&& other) noexcept {
    if (this != &other) {
        if (throttle_ != nullptr) throttle_->EndAttempt(key_);
        throttle_ = std::exchange(other.throttle_, nullptr);
        key_ = std::move(other.key_);
        address_ = std::move(other.address_);
    }
    return *this;
}

AuthenticationThrottle::Attempt::~Attempt() {
    if (throttle_ != nullptr) throttle_->EndAttempt(key_);
}

void AuthenticationThrottle::Attempt::Succeeded() {
    if (AuthenticationThrottle* throttle = std::exchange(throttle_, nullptr)) throttle->RecordSuccess(key_);
}

void AuthenticationThrottle::Attempt::Failed() {
    if (AuthenticationThrottle* throttle = std::exchange(throttle_, nullptr))
        throttle->RecordFailure(key_, address_);
}

std::optional<AuthenticationThrottle::Attempt> AuthenticationThrottle::Begin(const std::string& address) {
    const TimePoint now = clock_();
    std::chrono::seconds remaining{0};
    std::string key;
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        key = KeyFor(address, now);
        Entry& entry = entries_[key];
        if (entry.failures < policy_.threshold) {
            if (entry.failures + entry.outstanding >= policy_.threshold) return std::nullopt;
        } else if (now >= entry.blockedUntil) {
            if (entry.outstanding > 0) return std::nullopt;
        } else {
            if (entry.refusalReported) return std::nullopt;
            entry.refusalReported = true;
            remaining = CeilSeconds(entry.blockedUntil - now);
        }
        if (remaining.count() == 0) {
            ++entry.outstanding;
            return Attempt(*this, key, address);
        }
    }
    report_.ConnectionRefused(address, remaining);
    return std::nullopt;
}

void AuthenticationThrottle::EndAttempt(const std::string& key) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    if (entry.outstanding > 0) --entry.outstanding;
    if (entry.failures == 0 && entry.outstanding == 0) entries_.erase(found);
}

void AuthenticationThrottle::RecordFailure(const std::string& key, const std::string& address) {
    const TimePoint now = clock_();
    int failures = 0;
    std::chrono::seconds block{0};
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        // The attempt's entry is still there: an entry with answers outstanding is never forgotten.
        Entry& entry = entries_[key];
        if (entry.outstanding > 0) --entry.outstanding;
        entry.lastFailure = now;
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

void AuthenticationThrottle::RecordSuccess(const std::string& key) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    if (entry.outstanding > 0) --entry.outstanding;
    // The overflow speaks for many addresses: one right answer clears none of the others' failures.
    if (key == kOverflowKey) return;
    // Other answers of this address may still be on their way; they count from nothing.
    if (entry.outstanding == 0) {
        entries_.erase(found);
    } else {
        entry = Entry{.outstanding = entry.outstanding};
    }
}

std::string AuthenticationThrottle::KeyFor(const std::string& address, TimePoint now) {
    std::string group = platform::AddressGroup(address);
    if (entries_.count(group) != 0) return group;
    MakeRoom(now);
    // The overflow entry itself may stand beyond the capacity: the table holds one more at most.
    const std::size_t held = entries_.size() - (entries_.count(kOverflowKey) != 0 ? 1 : 0);
    return held < policy_.capacity ? group : std::string(kOverflowKey);
}

void AuthenticationThrottle::MakeRoom(TimePoint now) {
    if (entries_.size() < policy_.capacity) return;
    // Only what has nothing left to count goes: an address with answers outstanding, a block
    // running or a wrong answer within the longest block is kept, so a flood of new addresses
    // cannot make the table forget a guesser's count.
    for (auto it = entries_.begin(); it != entries_.end();) {
        const Entry& entry = it->second;
        const bool forgettable = it->first != kOverflowKey && entry.outstanding == 0 &&
                                 now >= entry.blockedUntil &&
                                 (entry.failures == 0 || now - entry.lastFailure >= policy_.longestBlock);
        it = forgettable ? entries_.erase(it) : std::next(it);
    }
}

}  // namespace tessmirel
