#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/encode/BenchTiming.h"
#include "encode/EncodeParameters.h"
#include "encode/EncoderStreams.h"
#include "encode/EncodingNumbers.h"
#include "encode/PrepareRectangle.h"
#include "tests/encode/FormatFrames.h"

namespace tessmirel {
namespace {

struct Variant {
    const char* name;
    EncodeParameters parameters;
};

const Variant kVariants[] = {
    {"raw", {encoding::kRaw, 0, -1}},
    {"hextile", {encoding::kHextile, 0, -1}},
    {"zrle", {encoding::kZrle, kDefaultZrleCompressLevel, -1}},
    {"tight", {encoding::kTight, kDefaultTightCompressLevel, -1}},
    {"tight_q6", {encoding::kTight, kDefaultTightCompressLevel, 6}},
};

constexpr test::FrameKind kKinds[] = {test::FrameKind::Photo, test::FrameKind::Text};

// Arguments: frame kind (0 photo-like, 1 text), width, height, variant. One whole frame at
// 32 bits per pixel, depth 24, encoded as a viewer of that encoding gets it: the shared stage
// (PrepareRectangle) and one connection's stage (EncoderStreams::Append). Reports the bytes of
// the frame on the wire and the CPU time of each stage; append_ns is what each further viewer
// of the same format and encoding costs.
void BM_EncodeFrame(benchmark::State& state) {
    const test::FrameKind kind = kKinds[state.range(0)];
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const Variant& variant = kVariants[state.range(3)];
    const PixelFormat format = test::MakeFormat(32, 24, false, 255, 255, 255, 16, 8, 0);
    const std::vector<std::uint8_t> frame = test::MakeFormatFrame(kind, width, height, format, 7);
    const PixelRows rows{frame, static_cast<std::size_t>(width) * 4, width, height};
    EncoderStreams streams;
    std::vector<std::uint8_t> out;
    std::shared_ptr<const PreparedRectangle> prepared;
    const double totalNs = bench::TimeIterations(state, [&] {
        prepared = PrepareRectangle(rows, format, variant.parameters, {0, 0});
        out.clear();
        streams.Append(*prepared, out);
        benchmark::DoNotOptimize(out.data());
    });
    const double appendNs = bench::TimeRepeated(std::max<std::int64_t>(1, state.iterations()), [&] {
        out.clear();
        streams.Append(*prepared, out);
        benchmark::DoNotOptimize(out.data());
    });
    state.SetLabel(std::string(test::FrameKindName(kind)) + " " + variant.name);
    state.counters["bytes"] = static_cast<double>(out.size());
    state.counters["frame_ns"] = totalNs;
    state.counters["append_ns"] = appendNs;
    state.counters["rects"] = prepared->RectangleCount();
}

void Frames(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < 2; ++kind) {
        for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
            for (int variant = 0; variant < 5; ++variant) b->Args({kind, w, h, variant});
        }
    }
    b->ArgNames({"kind", "w", "h", "variant"});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_EncodeFrame)->Apply(Frames);

}  // namespace
}  // namespace tessmirel
