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

AuthenticationThrottle::Attempt::Attempt(AuthenticationThrottle& throttle, std::string address)
    : throttle_(&throttle), address_(std::move(address)) {}

AuthenticationThrottle::Attempt::Attempt(Attempt&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr)), address_(std::move(other.address_)) {}

AuthenticationThrottle::Attempt& AuthenticationThrottle::Attempt::operator=(Attempt&& other) noexcept {
    if (this != &other) {
        if (throttle_ != nullptr) throttle_->EndAttempt(address_);
        throttle_ = std::exchange(other.throttle_, nullptr);
        address_ = std::move(other.address_);
    }
    return *this;
}

AuthenticationThrottle::Attempt::~Attempt() {
    if (throttle_ != nullptr) throttle_->EndAttempt(address_);
}

void AuthenticationThrottle::Attempt::Succeeded() {
    if (AuthenticationThrottle* throttle = std::exchange(throttle_, nullptr)) throttle->RecordSuccess(address_);
}

void AuthenticationThrottle::Attempt::Failed() {
    if (AuthenticationThrottle* throttle = std::exchange(throttle_, nullptr)) throttle->RecordFailure(address_);
}

std::optional<AuthenticationThrottle::Attempt> AuthenticationThrottle::Begin(const std::string& address) {
    const TimePoint now = clock_();
    std::chrono::seconds remaining{0};
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        auto found = entries_.find(address);
        if (found == entries_.end()) {
            MakeRoom(now);
            found = entries_.emplace(address, Entry{}).first;
        }
        Entry& entry = found->second;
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
            return Attempt(*this, address);
        }
    }
    report_.ConnectionRefused(address, remaining);
    return std::nullopt;
}

void AuthenticationThrottle::EndAttempt(const std::string& address) {
    std::lock_guard<std::mutex> hold(entriesLock_);
    auto found = entries_.find(address);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    if (entry.outstanding > 0) --entry.outstanding;
    if (entry.failures == 0 && entry.outstanding == 0) entries_.erase(found);
}

void AuthenticationThrottle::RecordFailure(const std::string& address) {
    const TimePoint now = clock_();
    int failures = 0;
    std::chrono::seconds block{0};
    {
        std::lock_guard<std::mutex> hold(entriesLock_);
        if (entries_.find(address) == entries_.end()) MakeRoom(now);
        Entry& entry = entries_[address];
        if (entry.outstanding > 0) --entry.outstanding;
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
    auto found = entries_.find(address);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    if (entry.outstanding > 0) --entry.outstanding;
    // Other answers of this address may still be on their way; they count from nothing.
    if (entry.outstanding == 0) {
        entries_.erase(found);
    } else {
        entry = Entry{.outstanding = entry.outstanding};
    }
}

void AuthenticationThrottle::MakeRoom(TimePoint now) {
    if (entries_.size() < policy_.capacity) return;
    // Addresses that are not blocked go first (their few failures are the least to lose)...
    // An address with answers outstanding is kept, so its attempts still count when they end.
    for (auto it = entries_.begin(); it != entries_.end();) {
        const Entry& entry = it->second;
        const bool forgettable =
            entry.outstanding == 0 && (entry.failures < policy_.threshold || now >= entry.blockedUntil);
        it = forgettable ? entries_.erase(it) : std::next(it);
    }
    if (entries_.size() < policy_.capacity) return;
    // ...then the block that would end soonest.
    auto soonest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.blockedUntil < b.second.blockedUntil;
    });
    entries_.erase(soonest);
}

}  // namespace tessmirel
