#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/encode/BenchTiming.h"
#include "encode/Hextile.h"
#include "encode/TranslatePixels.h"
#include "tests/encode/TestFrames.h"

namespace tessmirel {
namespace {

constexpr test::FrameKind kKinds[] = {test::FrameKind::Solid, test::FrameKind::Text,
                                      test::FrameKind::Desktop, test::FrameKind::Photo,
                                      test::FrameKind::Noise};

// Arguments: frame kind, width, height. The RGB565 frame is translated to the default pixel
// format first, as an update does, and then encoded; reports ns per pixel and the output size
// beside Raw's.
void BM_EncodeHextile(benchmark::State& state) {
    const test::FrameKind kind = kKinds[state.range(0)];
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const std::vector<std::uint8_t> frame = test::MakeFrame(kind, width, height, 2, 7);
    std::vector<std::uint8_t> translated(frame.size());
    TranslatePixels(translated.data(), frame.data(), 2, width * height, 11, 6, 0, 31, 31, 31,
                    false);
    std::vector<std::uint8_t> output;
    std::size_t size = 0;
    const double ns = bench::TimeIterations(state, [&] {
        size = EncodeHextile(translated.data(), 2, width, height, output);
        benchmark::DoNotOptimize(output.data());
    });
    state.SetLabel(test::FrameKindName(kind));
    state.counters["ns_per_px"] = ns / (width * height);
    state.counters["out_bytes"] = static_cast<double>(size);
    state.counters["raw_bytes"] = static_cast<double>(translated.size());
}

void Frames(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < 5; ++kind) {
        b->Args({kind, 240, 320});
        b->Args({kind, 1024, 768});
    }
    b->ArgNames({"kind", "w", "h"});
}

BENCHMARK(BM_EncodeHextile)->Apply(Frames);

}  // namespace
}  // namespace tessmirel
