// The two update modes of the program beside x11vnc, on a desktop-like X screen: a 1024x768 and
// a 1920x1080 Xvfb screen with a terminal scrolling and a window moving, one libvncclient viewer
// at a time. For each server: bytes per second the viewer received, the server's CPU-seconds per
// second, its updates per second, and the median and 90th percentile of the time from a change
// on the screen (a marker painted in a new colour) to the viewer's framebuffer showing it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/scale/BenchRun.h"
#include "bench/scale/PeerServer.h"
#include "bench/scale/ProcessSample.h"
#include "bench/updates/DesktopScene.h"
#include "bench/updates/LatencyViewer.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    bool valid = false;
    double bytesPerSecond = 0;
    double cpuPerSecond = 0;
    double updatesPerSecond = 0;
    double medianMs = 0;
    double p90Ms = 0;
    std::size_t samples = 0;
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

Figures Measure(PeerServer& server, DesktopScene& scene, double seconds) {
    Figures figures;
    LatencyViewer viewer(scene);
    if (!viewer.Connect(server.Port())) {
        std::printf("  the viewer did not connect\n");
        return figures;
    }
    if (!test::WaitUntil([&] { return viewer.Updates() >= 2; }, 15000)) {
        std::printf("  no first updates\n");
        return figures;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the start's whole screens
    viewer.Reset();
    const int updatesBefore = viewer.Updates();
    const std::uint64_t bytesBefore = viewer.BytesReceived();
    const ProcessSample before = SampleProcess(server.Pid());
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ProcessSample after = SampleProcess(server.Pid());
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    const std::vector<double> latencies = viewer.Latencies();
    figures.bytesPerSecond = static_cast<double>(viewer.BytesReceived() - bytesBefore) / elapsed;
    figures.cpuPerSecond = (after.cpuSeconds - before.cpuSeconds) / elapsed;
    figures.updatesPerSecond = (viewer.Updates() - updatesBefore) / elapsed;
    figures.medianMs = Percentile(latencies, 0.5);
    figures.p90Ms = Percentile(latencies, 0.9);
    figures.samples = latencies.size();
    figures.valid = true;
    viewer.Stop();
    return figures;
}

void Print(const std::string& name, const Figures& f) {
    if (!f.valid) return;
    std::printf("  %-22s %12.0f %9.3f %8.1f %9.1f %9.1f %8zu\n", name.c_str(), f.bytesPerSecond / 1024.0,
                f.cpuPerSecond, f.updatesPerSecond, f.medianMs, f.p90Ms, f.samples);
}

void RunScreen(int width, int height, double seconds) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::printf("\n%s Xvfb, terminal scrolling and a window moving:\n", size.c_str());
    test::XvfbServer xvfb;
    const std::string display = xvfb.Start(width, height, 24);
    if (display.empty()) {
        std::printf("  %s\n", xvfb.Error().c_str());
        return;
    }
    DesktopScene scene;
    std::string error;
    if (!scene.Start(display, error)) {
        std::printf("  %s\n", error.c_str());
        return;
    }
    std::printf("  %-22s %12s %9s %8s %9s %9s %8s\n", "server", "KiB/s", "CPU-s/s", "upd/s",
                "median ms", "p90 ms", "samples");
    Figures push, requested, x11vnc;
    if (auto server = PeerServer::Tessmirel("x11", "xtest", display, error, {"--updates", "push"})) {
        push = Measure(*server, scene, seconds);
        Print("tessmirel push", push);
    } else {
        std::printf("  tessmirel push: %s\n", error.c_str());
    }
    if (auto server = PeerServer::Tessmirel("x11", "xtest", display, error, {"--updates", "requested"})) {
        requested = Measure(*server, scene, seconds);
        Print("tessmirel requested", requested);
    } else {
        std::printf("  tessmirel requested: %s\n", error.c_str());
    }
    if (auto server = PeerServer::X11vnc(display, error)) {
        x11vnc = Measure(*server, scene, seconds);
        Print("x11vnc", x11vnc);
    } else {
        std::printf("  x11vnc: %s\n", error.c_str());
    }
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    if (x11vnc.valid && requested.valid && push.valid)
        std::printf("  against x11vnc: bytes push %.1fx, requested %.2fx; median latency push %.2fx, "
                    "requested %.2fx\n",
                    ratio(push.bytesPerSecond, x11vnc.bytesPerSecond),
                    ratio(requested.bytesPerSecond, x11vnc.bytesPerSecond),
                    ratio(push.medianMs, x11vnc.medianMs), ratio(requested.medianMs, x11vnc.medianMs));
}

}  // namespace
}  // namespace tessmirel::bench

int main(int argc, char** argv) {
    using namespace tessmirel::bench;
    double seconds = 0;
    if (!SecondsArgument(argc, argv, 8.0, "usage: tessmirel_updates_bench [seconds per server, 0 to 600]\n", seconds)) return 2;
    LatencyViewer::SilenceLibrary();
    std::printf("tessmirel_updates_bench: %.1f s per server; load average %s (%u CPUs)\n", seconds,
                LoadAverage().c_str(), std::thread::hardware_concurrency());
    std::printf("server: %s --screen x11 --ui headless, Frequency 100, Encoding Hextile, and x11vnc\n"
                "from Debian; one libvncclient viewer (32 bits per pixel, \"hextile raw\"). KiB/s: the\n"
                "viewer socket's received bytes (TCP_INFO); CPU-s/s: the server process alone;\n"
                "latency: a 16x16 marker repainted every 50 to 150 ms, to the first whole update\n"
                "whose framebuffer shows it.\n",
                TESSMIREL_EXECUTABLE);
    RunScreen(1024, 768, seconds);
    RunScreen(1920, 1080, seconds);
    return 0;
}
