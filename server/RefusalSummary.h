#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tessmirel {

// Keeps a flood of refusals from one address from filling the log: the first refusal of a key
// (a kind of refusal and an address group) is told at once, the ones that follow within
// `interval` are only counted, and the first one after it is told with that count. The table
// holds at most `capacity` keys; refusals of keys it cannot hold share one overflow key, so a
// flood from many addresses is summed as well.
//
// Safe from several threads; countsLock_ guards the table and is never held while the caller
// writes its line.
class RefusalSummary {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    struct Pending {
        std::string key;
        long count;
    };
    static constexpr const char* kOverflowKey = "other addresses";

    explicit RefusalSummary(Clock clock = std::chrono::steady_clock::now,
                            std::chrono::seconds interval = std::chrono::seconds(10),
                            std::size_t capacity = 1024);

    // One refusal of `key`. Returns how many refusals to tell now, this one included (0: only
    // counted), and sets `told` to the key they are told under (the overflow key when the table
    // is full).
    long Note(const std::string& key, std::string& told);
    // The counts not told yet, emptied (at a stop, so that the end of a flood is told too).
    std::vector<Pending> TakePending();

  private:
    struct Count {
        std::chrono::steady_clock::time_point toldAt;
        long untold = 0;
    };
    Clock clock_;
    std::chrono::seconds interval_;
    std::size_t capacity_;
    std::mutex countsLock_;
    std::map<std::string, Count> counts_;
};

}  // namespace tessmirel
