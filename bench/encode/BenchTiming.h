#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace tessmirel::bench {

// Runs `work` for every iteration of the benchmark and returns the nanoseconds per iteration,
// measured with the same clock that TimeRepeated() uses, so the two can be compared within one
// run.
template <typename Work>
double TimeIterations(benchmark::State& state, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) work();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() /
           static_cast<double>(state.iterations());
}

template <typename Work>
double TimeRepeated(std::int64_t repetitions, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < repetitions; ++i) work();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() /
           static_cast<double>(repetitions);
}

}  // namespace tessmirel::bench
