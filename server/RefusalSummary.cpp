#include "server/RefusalSummary.h"

#include <utility>

namespace tessmirel {

RefusalSummary::RefusalSummary(Clock clock, std::chrono::seconds interval, std::size_t capacity)
    : clock_(std::move(clock)), interval_(interval), capacity_(capacity) {}

long RefusalSummary::Note(const std::string& key, std::string& told) {
    const auto now = clock_();
    std::lock_guard<std::mutex> hold(countsLock_);
    // Keys whose last line is older than the interval and that have nothing untold are dropped
    // first, so a table full of old keys makes room for new ones.
    if (counts_.size() >= capacity_ && counts_.find(key) == counts_.end()) {
        for (auto it = counts_.begin(); it != counts_.end();)
            it = (it->second.untold == 0 && now - it->second.toldAt >= interval_)
                     ? counts_.erase(it)
                     : std::next(it);
    }
    told =
        (counts_.size() < capacity_ || counts_.count(key) != 0) ? key : std::string(kOverflowKey);
    auto found = counts_.find(told);
    if (found == counts_.end()) {
        counts_.emplace(told, Count{now, 0});
        return 1;
    }
    Count& count = found->second;
    if (now - count.toldAt < interval_) {
        ++count.untold;
        return 0;
    }
    const long tell = count.untold + 1;
    count = Count{now, 0};
    return tell;
}

std::vector<RefusalSummary::Pending> RefusalSummary::TakePending() {
    std::lock_guard<std::mutex> hold(countsLock_);
    std::vector<Pending> pending;
    for (const auto& [key, count] : counts_)
        if (count.untold > 0) pending.push_back({key, count.untold});
    counts_.clear();
    return pending;
}

}  // namespace tessmirel
