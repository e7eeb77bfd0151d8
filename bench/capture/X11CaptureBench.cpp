// One screen copy of a 1024x768 root window under a private Xvfb, through MIT-SHM and through
// XGetImage, and the whole GetFrame of the screen-copy source on top of it; and, on a 1920x1080
// 24-bit screen, a capture plus the translation of the whole frame into two viewer formats per
// frame, for a still screen and for one whose every pixel changes.
#include <benchmark/benchmark.h>

#include <memory>

#include "capture/DevCpyFrameBuffer.h"
#include "capture/Rgb565Conversion.h"
#include "capture/ScreenGeometry.h"
#include "encode/TranslatePixels.h"
#include "platform/linux/x11/X11Screen.h"
#include "platform/virtual/RecordingMessageBoxes.h"
#include "log/DebugLog.h"
#include "tests/support/XvfbServer.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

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

constexpr int kFullWidth = 1920;
constexpr int kFullHeight = 1080;

const std::string& FullDisplay() {
    static test::XvfbServer xvfb;
    static const std::string display = xvfb.Start(kFullWidth, kFullHeight, 24);
    return display;
}

struct DisplayCloser {
    void operator()(::Display* display) const { XCloseDisplay(display); }
};

// range(1): 0 to capture only. range(0): 1 when every pixel changes before each capture (two colours in turn, each with low
// bits an RGB565 frame would drop), 0 for a still screen. Each frame is captured and, when it
// changed, translated whole into the 32-bit true-colour format and the default 16-bit one, as
// one viewer of each format needs. The painting is left out of the time.
void BM_X11CaptureAndTranslate1080(benchmark::State& state) {
    if (FullDisplay().empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    std::string error;
    auto screen = platform::X11Screen::Open(FullDisplay(), error);
    std::unique_ptr<::Display, DisplayCloser> painter(XOpenDisplay(FullDisplay().c_str()));
    if (!screen || !painter) {
        state.SkipWithError("cannot open the display");
        return;
    }
    platform::RecordingMessageBoxes boxes;
    DebugLog log("/nonexistent/", boxes);
    DevCpyFrameBuffer source(*screen, log);
    if (!source.Init(0)) {
        state.SkipWithError("Init failed");
        return;
    }
    ::Display* d = painter.get();
    const Window root = DefaultRootWindow(d);
    GC gc = XCreateGC(d, root, 0, nullptr);
    const std::size_t pixels = static_cast<std::size_t>(kFullWidth) * kFullHeight;
    std::vector<std::uint8_t> wide(pixels * 4);
    std::vector<std::uint8_t> narrow(pixels * 2);
    const std::uint8_t* frame = nullptr;
    source.GetFrame(frame);
    unsigned long colour = 0x123456;
    for (auto _ : state) {
        if (state.range(0) != 0) {
            state.PauseTiming();
            colour ^= 0x777777;
            XSetForeground(d, gc, colour);
            XFillRectangle(d, root, gc, 0, 0, kFullWidth, kFullHeight);
            XSync(d, False);
            state.ResumeTiming();
        }
        // As the update path does: a frame that did not change is not translated again.
        if (!source.GetFrame(frame) || state.range(1) == 0) continue;
        TranslatePixels(wide.data(), frame, source.PixelForm(), 4, static_cast<int>(pixels), 16, 8, 0, 255, 255, 255,
                        false);
        TranslatePixels(narrow.data(), frame, source.PixelForm(), 2, static_cast<int>(pixels), 11, 6, 0, 31, 31, 31,
                        false);
        benchmark::DoNotOptimize(wide.data());
        benchmark::DoNotOptimize(narrow.data());
    }
    XFreeGC(d, gc);
    state.counters["frame_MiB"] =
        static_cast<double>(FrameBytes(kFullWidth, kFullHeight, source.PixelBytes())) / (1024.0 * 1024.0);
}

BENCHMARK(BM_X11CaptureAndTranslate1080)
    ->ArgNames({"changing", "translate"})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_X11CopyScreen)->ArgName("shm")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_X11DevCpyGetFrame)->ArgName("shm")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
