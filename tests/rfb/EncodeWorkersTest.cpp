// The encode workers: every job of a batch runs exactly once, whatever the pool's width, and Run
// returns only when all have ended.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "rfb/EncodeWorkers.h"

namespace tessmirel {
namespace {

TEST(EncodeWorkersTest, EveryJobRunsOnceAndIsDoneWhenRunReturns) {
    for (unsigned width : {0u, 1u, 3u, 8u, 50u}) {
        EncodeWorkers workers(width);
        EXPECT_GE(workers.Width(), 1u);
        EXPECT_LE(workers.Width(), 8u);
        for (std::size_t count : {0u, 1u, 2u, 7u, 100u}) {
            std::vector<std::atomic<int>> runs(count);
            workers.Run(count, [&](std::size_t i) { runs[i].fetch_add(1); });
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(runs[i].load(), 1) << width << " " << count << " " << i;
        }
    }
}

TEST(EncodeWorkersTest, JobsOfOneBatchRunOnSeveralThreads) {
    EncodeWorkers workers(4);
    if (workers.Width() < 2) GTEST_SKIP() << "one thread only";
    // Each job waits until a second thread has joined the batch, so one thread alone could not
    // finish it; the wait is bounded so a fault fails instead of hanging.
    std::atomic<int> inside{0};
    std::atomic<bool> met{false};
    workers.Run(2, [&](std::size_t) {
        inside.fetch_add(1);
        for (int i = 0; i < 2000 && inside.load() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (inside.load() >= 2) met.store(true);
    });
    EXPECT_TRUE(met.load());
}

}  // namespace
}  // namespace tessmirel
