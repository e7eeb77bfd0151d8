#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessmirel {

// A small pool of threads for the encoding of large updates: one worker per core, at most 8, so
// that a full 1920x1080 frame is not held by one core. Run() hands out the jobs of one batch to
// the workers and to the calling thread, and returns when all of them have ended. The workers
// start with the first batch that needs them and end with the pool.
//
// One caller at a time (the update thread). The jobs must not throw and must not share what
// they write.
class EncodeWorkers {
  public:
    // `workers` 0: one per core, at most 8 (the calling thread is one of them).
    explicit EncodeWorkers(unsigned workers = 0);
    ~EncodeWorkers();
    EncodeWorkers(const EncodeWorkers&) = delete;
    EncodeWorkers& operator=(const EncodeWorkers&) = delete;

    void Run(std::size_t count, const std::function<void(std::size_t)>& job);
    // The threads that take part in a batch, the caller included.
    unsigned Width() const { return width_; }

  private:
    void Start();
    void Loop();
    // Takes and runs jobs of the current batch until none is left; under lock_ on entry and exit.
    void Work(std::unique_lock<std::mutex>& hold);

    unsigned width_;
    std::mutex lock_;  // guards everything below
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t finished_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tessmirel
