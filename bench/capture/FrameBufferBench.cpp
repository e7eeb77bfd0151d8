// One GetFrame of each source on an unchanged and on a changed frame, beside a plain memcpy of
// the same bytes, for a handheld's 240x320 and a desktop's 1024x768 screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "capture/DevCpyFrameBuffer.h"
#include "capture/RawFrameBuffer.h"
#include "capture/Rgb565Conversion.h"
#include "platform/virtual/RecordingMessageBoxes.h"
#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualScreen.h"
#include "log/DebugLog.h"

namespace {

using namespace tessmirel;

// Display memory as a driver exposes it: a fixed block that the escape points at, so the raw
// source's cost is the escape, the comparison and the copy, and nothing else.
class DisplayMemory final : public platform::Screen {
public:
    DisplayMemory(int width, int height)
        : width_(width), height_(height), memory_(static_cast<std::size_t>(width) * height * 2) {}
    std::unique_ptr<platform::ScreenContext> GetScreenContext() override {
        return std::make_unique<Context>(*this);
    }
    std::vector<std::uint8_t>& Memory() { return memory_; }

private:
    class Context final : public platform::ScreenContext {
    public:
        explicit Context(DisplayMemory& display) : display_(display) {}
        int QueryRawFrameBuffer(platform::RawFrameBufferInfo& info) override {
            info.wFormat = platform::FORMAT_565;
            info.wBPP = 16;
            info.pFramePointer = display_.memory_.data();
            info.cxStride = 2;
            info.cyStride = display_.width_ * 2;
            info.cxPixels = display_.width_;
            info.cyPixels = display_.height_;
            return 1;
        }
        int GetClipBox(platform::ClipBox&) override { return 0; }
        std::unique_ptr<platform::ScreenBitmap> CreateBitmap(
            const platform::BitmapDescription&) override {
            return nullptr;
        }
        void CopyScreen(platform::ScreenBitmap&, std::int32_t, std::int32_t) override {}

    private:
        DisplayMemory& display_;
    };

    int width_;
    int height_;
    std::vector<std::uint8_t> memory_;
};

struct Log {
    platform::RecordingMessageBoxes boxes;
    DebugLog log{"/nonexistent/", boxes};  // never enabled
};

void SetUpCounters(benchmark::State& state, int width, int height) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 2);
    state.counters["pixels"] = width * height;
}

void BM_Memcpy(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> from(static_cast<std::size_t>(width) * height * 2, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    SetUpCounters(state, width, height);
}

// changed: one pixel of the display memory differs before every call.
void BM_RawGetFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const bool changed = state.range(2) != 0;
    DisplayMemory display(width, height);
    Log log;
    RawFrameBuffer source(display, log.log);
    if (!source.Init(0)) {
        state.SkipWithError("Init failed");
        return;
    }
    const std::uint8_t* frame = nullptr;
    source.GetFrame(frame);
    std::uint8_t& last = display.Memory().back();  // the worst place for the comparison
    for (auto _ : state) {
        if (changed) ++last;
        benchmark::DoNotOptimize(source.GetFrame(frame));
    }
    SetUpCounters(state, width, height);
}

// The screen copy of the virtual device: the bitmap write, the conversion and the comparison.
void BM_DevCpyGetFrameVirtual(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const bool changed = state.range(2) != 0;
    platform::VirtualDevice device(width, height);
    platform::VirtualScreen screen(device);
    Log log;
    DevCpyFrameBuffer source(screen, log.log);
    if (!source.Init(0)) {
        state.SkipWithError("Init failed");
        return;
    }
    const std::uint8_t* frame = nullptr;
    source.GetFrame(frame);
    std::uint16_t colour = 0;
    for (auto _ : state) {
        if (changed) device.SetPixel(width - 1, height - 1, ++colour);
        benchmark::DoNotOptimize(source.GetFrame(frame));
    }
    SetUpCounters(state, width, height);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({240, 320})->Args({1024, 768});
}

void SizesAndChange(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"width", "height", "changed"});
    for (int changed : {0, 1}) bench->Args({240, 320, changed})->Args({1024, 768, changed});
}

BENCHMARK(BM_Memcpy)->Apply(Sizes)->ArgNames({"width", "height"});
BENCHMARK(BM_RawGetFrame)->Apply(SizesAndChange);
BENCHMARK(BM_DevCpyGetFrameVirtual)->Apply(SizesAndChange);

}  // namespace

namespace {

// The screen copy's conversion alone: a 24-bit bottom-up bitmap to RGB565.
void BM_ConvertDib(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> dib(tessmirel::DibRowLength(width) * height, 0x5A);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 2);
    for (auto _ : state) {
        tessmirel::ConvertBottomUpDibToRgb565(dib.data(), width, height, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetUpCounters(state, width, height);
}

BENCHMARK(BM_ConvertDib)->Apply(Sizes)->ArgNames({"width", "height"});

}  // namespace
