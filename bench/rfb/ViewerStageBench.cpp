// What one more viewer costs with ZRLE and Tight: the shared stage (PrepareRectangle, once per
// format for every viewer; sequential and on the encode workers) beside the per-viewer stage
// (EncoderStreams, each viewer's own zlib streams), for a full 1920 x 1080 frame cut into the
// modern protocol's 64-row bands. Counters: ns per frame of each stage, wire bytes per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "encode/EncodeParameters.h"
#include "encode/EncoderStreams.h"
#include "encode/EncodingNumbers.h"
#include "encode/PrepareRectangle.h"
#include "rfb/EncodeWorkers.h"
#include "tests/encode/TestFrames.h"

namespace tessmirel {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBandRows = 64;

constexpr test::FrameKind kKinds[] = {test::FrameKind::Text, test::FrameKind::Desktop,
                                      test::FrameKind::Photo};
const EncodeParameters kParameters[] = {
    {encoding::kZrle, 6, -1}, {encoding::kTight, 6, -1}, {encoding::kTight, 6, 6}};
const char* const kParameterNames[] = {"zrle", "tight", "tight-q6"};

PixelFormat TrueColour() {
    PixelFormat format;
    format.bitsPerPixel = 32;
    format.depth = 24;
    format.redMax = format.greenMax = format.blueMax = 255;
    format.redShift = 16;
    format.greenShift = 8;
    format.blueShift = 0;
    return format;
}

std::vector<std::shared_ptr<const PreparedRectangle>> PrepareBands(
    const std::vector<std::uint8_t>& frame, const EncodeParameters& parameters,
    EncodeWorkers* workers) {
    const int bands = (kHeight + kBandRows - 1) / kBandRows;
    std::vector<std::shared_ptr<const PreparedRectangle>> prepared(static_cast<std::size_t>(bands));
    const std::size_t stride = static_cast<std::size_t>(kWidth) * 4;
    auto one = [&](std::size_t band) {
        const int top = static_cast<int>(band) * kBandRows;
        const int rows = std::min(kBandRows, kHeight - top);
        PixelRows pixels{std::span<const std::uint8_t>(frame.data() + top * stride, stride * rows),
                         stride, kWidth, rows};
        prepared[band] =
            PrepareRectangle(pixels, TrueColour(), parameters, RectanglePosition{0, top});
    };
    if (workers != nullptr) {
        workers->Run(prepared.size(), one);
    } else {
        for (std::size_t band = 0; band < prepared.size(); ++band) one(band);
    }
    return prepared;
}

// Arguments: frame kind, encoding case, 1 for the encode workers.
void BM_SharedStage(benchmark::State& state) {
    const auto frame = test::MakeFrame(kKinds[state.range(0)], kWidth, kHeight, 4, 5);
    const EncodeParameters& parameters = kParameters[state.range(1)];
    EncodeWorkers workers;
    for (auto _ : state) {
        auto prepared = PrepareBands(frame, parameters, state.range(2) != 0 ? &workers : nullptr);
        benchmark::DoNotOptimize(prepared.data());
    }
    state.SetLabel(
        std::string(test::FrameKindName(kKinds[state.range(0)])) + " " +
        kParameterNames[state.range(1)] +
        (state.range(2) != 0 ? " workers=" + std::to_string(workers.Width()) : " one thread"));
}

// The per-viewer stage alone: one viewer's streams finishing the shared bands of a frame.
void BM_ViewerStage(benchmark::State& state) {
    const auto frame = test::MakeFrame(kKinds[state.range(0)], kWidth, kHeight, 4, 5);
    const auto prepared = PrepareBands(frame, kParameters[state.range(1)], nullptr);
    EncoderStreams streams;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        for (const auto& band : prepared) streams.Append(*band, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::string(test::FrameKindName(kKinds[state.range(0)])) + " " +
                   kParameterNames[state.range(1)]);
    state.counters["wire_bytes"] = static_cast<double>(out.size());
}

void SharedArgs(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < 3; ++kind)
        for (int parameters = 0; parameters < 3; ++parameters)
            for (int parallel = 0; parallel < 2; ++parallel) b->Args({kind, parameters, parallel});
}

void ViewerArgs(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < 3; ++kind)
        for (int parameters = 0; parameters < 3; ++parameters) b->Args({kind, parameters});
}

BENCHMARK(BM_SharedStage)->Apply(SharedArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerStage)->Apply(ViewerArgs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessmirel
