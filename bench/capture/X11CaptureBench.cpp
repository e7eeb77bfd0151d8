// One screen copy of a 1024x768 root window under a private Xvfb, through MIT-SHM and through
// XGetImage, and the whole GetFrame of the screen-copy source on top of it.
#include <benchmark/benchmark.h>

#include <memory>

#include "capture/DevCpyFrameBuffer.h"
#include "capture/Rgb565Conversion.h"
#include "platform/linux/x11/X11Screen.h"
#include "platform/virtual/RecordingMessageBoxes.h"
#include "log/DebugLog.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace tessmirel;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// One Xvfb for the whole run.
const std::string& Display() {
    static test::XvfbServer xvfb;
    static const std::string display = xvfb.Start(kWidth, kHeight, 24);
    return display;
}

std::unique_ptr<platform::X11Screen> OpenScreen(benchmark::State& state,
                                                platform::X11CaptureMode mode) {
    if (Display().empty()) {
        state.SkipWithError("no Xvfb");
        return nullptr;
    }
    std::string error;
    auto screen = platform::X11Screen::Open(Display(), error, mode);
    if (!screen) state.SkipWithError(error.c_str());
    return screen;
}

// range(0): 1 for MIT-SHM, 0 for XGetImage.
void BM_X11CopyScreen(benchmark::State& state) {
    const auto mode = state.range(0) ? platform::X11CaptureMode::Auto : platform::X11CaptureMode::Plain;
    auto screen = OpenScreen(state, mode);
    if (!screen) return;
    if (state.range(0) && !screen->UsesSharedMemory()) {
        state.SkipWithError("MIT-SHM not offered");
        return;
    }
    auto context = screen->GetScreenContext();
    platform::BitmapDescription description;
    description.width = kWidth;
    description.height = kHeight;
    description.sizeImage = static_cast<std::uint32_t>(DibRowLength(kWidth) * kHeight);
    auto bitmap = context->CreateBitmap(description);
    for (auto _ : state) {
        context->CopyScreen(*bitmap, kWidth, kHeight);
        benchmark::DoNotOptimize(bitmap->Pixels());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_X11DevCpyGetFrame(benchmark::State& state) {
    const auto mode = state.range(0) ? platform::X11CaptureMode::Auto : platform::X11CaptureMode::Plain;
    auto screen = OpenScreen(state, mode);
    if (!screen) return;
    platform::RecordingMessageBoxes boxes;
    DebugLog log("/nonexistent/", boxes);
    DevCpyFrameBuffer source(*screen, log);
    if (!source.Init(0)) {
        state.SkipWithError("Init failed");
        return;
    }
    const std::uint8_t* frame = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(source.GetFrame(frame));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 2);
}

BENCHMARK(BM_X11CopyScreen)->ArgName("shm")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_X11DevCpyGetFrame)->ArgName("shm")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
