#include "rfb/EncodeWorkers.h"

#include <algorithm>
#include <system_error>

namespace tessmirel {

namespace {

constexpr unsigned kMostWorkers = 8;

}  // namespace

EncodeWorkers::EncodeWorkers(unsigned workers) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    width_ = std::clamp(workers == 0 ? cores : workers, 1u, kMostWorkers);
}

EncodeWorkers::~EncodeWorkers() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void EncodeWorkers::Start() {
    // Threads that cannot be made leave fewer helpers; the caller still runs every job.
    for (unsigned i = 1; i < width_; ++i) {
        try {
            threads_.emplace_back([this] { Loop(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

void EncodeWorkers::Work(std::unique_lock<std::mutex>& hold) {
    while (job_ != nullptr && next_ < count_) {
        const std::size_t index = next_++;
        const std::function<void(std::size_t)>* job = job_;
        hold.unlock();
        (*job)(index);
        hold.lock();
        if (++finished_ == count_) done_.notify_all();
    }
}

void EncodeWorkers::Loop() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stop_ || (job_ != nullptr && next_ < count_); });
        if (stop_) return;
        Work(hold);
    }
}

void EncodeWorkers::Run(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (count == 0) return;
    if (count == 1 || width_ == 1) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    if (threads_.empty()) Start();
    std::unique_lock<std::mutex> hold(lock_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    hold.unlock();
    wake_.notify_all();
    hold.lock();
    Work(hold);
    done_.wait(hold, [this] { return finished_ == count_; });
    job_ = nullptr;
    count_ = 0;
}

}  // namespace tessmirel
