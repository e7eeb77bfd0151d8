#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/encode/BenchTiming.h"
#include "encode/TranslatePixels.h"
#include "tests/encode/TestFrames.h"

namespace tessmirel {
namespace {

struct Format {
    int bytesPerPixel;
    std::uint16_t redMax, greenMax, blueMax;
    std::uint8_t redShift, greenShift, blueShift;
};

constexpr Format kFormats[] = {
    {2, 31, 31, 31, 11, 6, 0},     // the default format
    {2, 31, 63, 31, 11, 5, 0},     // RGB565
    {1, 7, 7, 3, 0, 3, 6},         // 8-bit BGR233
    {4, 255, 255, 255, 16, 8, 0},  // 32-bit true colour
};

// Arguments: format index, width, height, frame form (0 RGB565, 1 Xrgb8888). Reports ns per
// pixel and the time relative to a memcpy of the same output bytes, measured in the same run.
void BM_TranslatePixels(benchmark::State& state) {
    const Format& f = kFormats[state.range(0)];
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const FramePixelForm form = state.range(3) != 0 ? FramePixelForm::Xrgb8888 : FramePixelForm::Rgb565;
    const int count = width * height;
    std::vector<std::uint8_t> source =
        test::MakeFrame(test::FrameKind::Desktop, width, height, FrameBytesPerPixel(form), 1);
    // The frame form's unused top byte is always 0.
    if (form == FramePixelForm::Xrgb8888)
        for (std::size_t i = 3; i < source.size(); i += 4) source[i] = 0;
    const std::size_t outputBytes = static_cast<std::size_t>(count * f.bytesPerPixel);
    std::vector<std::uint8_t> out(outputBytes);
    std::vector<std::uint8_t> copySource(outputBytes, 0x5A);

    const double translateNs = bench::TimeIterations(state, [&] {
        TranslatePixels(out.data(), source.data(), form, f.bytesPerPixel, count, f.redShift, f.greenShift,
                        f.blueShift, f.redMax, f.greenMax, f.blueMax, false);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
    const double memcpyNs = bench::TimeRepeated(state.iterations(), [&] {
        std::memcpy(out.data(), copySource.data(), outputBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
    state.counters["ns_per_px"] = translateNs / count;
    state.counters["memcpy_us"] = memcpyNs / 1000.0;
    state.counters["x_memcpy"] = translateNs / memcpyNs;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(outputBytes));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int form = 0; form < 2; ++form) {
        for (int format = 0; format < 4; ++format) {
            b->Args({format, 240, 320, form});
            b->Args({format, 1024, 768, form});
            b->Args({format, 1920, 1080, form});
        }
    }
    b->ArgNames({"format", "w", "h", "xrgb"});
}

BENCHMARK(BM_TranslatePixels)->Apply(Sizes);

}  // namespace
}  // namespace tessmirel
