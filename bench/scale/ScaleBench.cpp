// How the real program (build/tessmirel, Frequency 100, Hextile) holds up under many viewers, and
// what a still screen costs it beside x11vnc. Every server runs as a process of its own and is
// measured from /proc/PID: CPU-seconds per second of wall time and resident memory.
//
//   tessmirel_scale_bench [seconds per configuration, default 3]
//
// 1. Scale: 1, 10, 50 and 100 libvncclient viewers (one thread each, in this process) of
//    (a) the virtual device at 1024x768, kept changing by a connection that moves its pointer
//        every 2 ms (the desktop draws the pointer; the program has no other way to animate it);
//    (b) a 1024x768 Xvfb screen, kept changing by an X client of this tool (every 5 ms; then at
//        20 Hz, served by the classic and by the modern protocol).
// 2. Still screen: a 1920x1080 Xvfb screen that nothing changes, one viewer, tessmirel and
//    x11vnc one after the other on the same X server.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/scale/BenchRun.h"
#include "bench/scale/BenchViewer.h"
#include "bench/scale/PeerServer.h"
#include "bench/scale/PointerDriver.h"
#include "bench/scale/ProcessSample.h"
#include "bench/scale/X11Animator.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Viewers = std::vector<std::unique_ptr<BenchViewer>>;

constexpr int kViewerCounts[] = {1, 10, 50, 100};
constexpr int kScaleWidth = 1024;
constexpr int kScaleHeight = 768;
constexpr int kWarmUpBoundMilliseconds = 30000;

struct Window {
    double seconds = 0;
    std::vector<double> rates;  // updates per second, per viewer
    int closed = 0;             // viewers whose connection ended
    double serverCpuPerSecond = 0;
    double xServerCpuPerSecond = -1;  // -1: no X server in this run
    double viewersCpuPerSecond = 0;   // this process: the viewers, and the screen changer
    double residentMiB = 0;
};

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values) sum += value;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double Minimum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Waits (bounded) until every viewer has `updates` updates or has closed; false on the bound.
bool WaitForUpdates(const Viewers& viewers, int updates, int boundMilliseconds) {
    return test::WaitUntil(
        [&] {
            for (const auto& viewer : viewers)
                if (viewer->Alive() && viewer->Updates() < updates) return false;
            return true;
        },
        boundMilliseconds);
}

// Waits (bounded) until no viewer has received an update for `quietMilliseconds`.
void WaitForQuiet(const Viewers& viewers, int quietMilliseconds, int boundMilliseconds) {
    auto total = [&] {
        long sum = 0;
        for (const auto& viewer : viewers) sum += viewer->Updates();
        return sum;
    };
    long seen = total();
    auto lastChange = Clock::now();
    test::WaitUntil(
        [&] {
            long now = total();
            if (now != seen) {
                seen = now;
                lastChange = Clock::now();
            }
            return Clock::now() - lastChange >= std::chrono::milliseconds(quietMilliseconds);
        },
        boundMilliseconds);
}

// The measuring window itself: the time passes while the viewers' threads and the server work.
Window Measure(int serverPid, int xServerPid, const Viewers& viewers, double seconds) {
    std::vector<int> before;
    for (const auto& viewer : viewers) before.push_back(viewer->Updates());
    const ProcessSample serverBefore = SampleProcess(serverPid);
    const ProcessSample xBefore = xServerPid > 0 ? SampleProcess(xServerPid) : ProcessSample{};
    const ProcessSample selfBefore = SampleProcess(static_cast<int>(getpid()));
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ProcessSample selfAfter = SampleProcess(static_cast<int>(getpid()));
    const ProcessSample serverAfter = SampleProcess(serverPid);
    const ProcessSample xAfter = xServerPid > 0 ? SampleProcess(xServerPid) : ProcessSample{};
    Window window;
    window.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    for (std::size_t i = 0; i < viewers.size(); ++i) {
        window.rates.push_back((viewers[i]->Updates() - before[i]) / window.seconds);
        if (!viewers[i]->Alive()) ++window.closed;
    }
    window.serverCpuPerSecond = (serverAfter.cpuSeconds - serverBefore.cpuSeconds) / window.seconds;
    window.viewersCpuPerSecond = (selfAfter.cpuSeconds - selfBefore.cpuSeconds) / window.seconds;
    if (xBefore.valid && xAfter.valid)
        window.xServerCpuPerSecond = (xAfter.cpuSeconds - xBefore.cpuSeconds) / window.seconds;
    window.residentMiB = serverAfter.residentMiB;
    return window;
}

void StopViewers(Viewers& viewers) {
    for (auto& viewer : viewers) viewer->RequestStop();
    viewers.clear();
}

// Adds viewers until there are `count`; false (with a line said) when one cannot connect.
bool AddViewers(Viewers& viewers, int count, std::uint16_t port) {
    while (static_cast<int>(viewers.size()) < count) {
        auto viewer = std::make_unique<BenchViewer>();
        if (!viewer->Connect(port)) {
            std::printf("  viewer %zu did not connect\n", viewers.size() + 1);
            return false;
        }
        viewers.push_back(std::move(viewer));
    }
    return true;
}

void PrintScaleHeader() {
    std::printf("\n%-18s %7s %12s %7s %6s %6s %9s %9s %10s %11s\n", "screen", "viewers",
                "upd/s/viewer", "(min)", "vs 1", "closed", "CPU-s/s", "RSS MiB", "MiB/viewer",
                "viewers CPU");
}

// One screen, the viewer counts in turn on one server: each count adds viewers to those there.
void RunScale(const std::string& label, PeerServer& server, double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let start-up settle
    const double baseline = SampleProcess(server.Pid()).residentMiB;
    std::printf("%-18s %7d %12s %7s %6s %6s %9s %9.1f\n", label.c_str(), 0, "", "", "", "", "",
                baseline);
    Viewers viewers;
    double single = 0;
    for (int count : kViewerCounts) {
        if (!AddViewers(viewers, count, server.Port())) break;
        if (!WaitForUpdates(viewers, 2, kWarmUpBoundMilliseconds))
            std::printf("  not every viewer had two updates within %d s\n",
                        kWarmUpBoundMilliseconds / 1000);
        const Window window = Measure(server.Pid(), -1, viewers, seconds);
        const double mean = Mean(window.rates);
        if (count == 1) single = mean;
        std::printf("%-18s %7d %12.2f %7.2f %5.0f%% %6d %9.3f %9.1f %10.2f %11.3f\n",
                    label.c_str(), count, mean, Minimum(window.rates),
                    single > 0 ? 100 * mean / single : 0.0, window.closed,
                    window.serverCpuPerSecond, window.residentMiB,
                    (window.residentMiB - baseline) / count, window.viewersCpuPerSecond);
        std::fflush(stdout);
    }
    StopViewers(viewers);
}

void RunVirtualScale(double seconds) {
    const std::string size = std::to_string(kScaleWidth) + "x" + std::to_string(kScaleHeight);
    std::string error;
    auto server = PeerServer::Tessmirel("virtual:" + size, "virtual", "", error);
    if (!server) {
        std::printf("virtual %s: %s\n", size.c_str(), error.c_str());
        return;
    }
    PointerDriver driver;
    if (!driver.Start(server->Port(), kScaleWidth, kScaleHeight)) {
        std::printf("virtual %s: the pointer driver did not connect\n", size.c_str());
        return;
    }
    RunScale("virtual " + size, *server, seconds);
    driver.Stop();
}

void RunX11Scale(double seconds, const std::string& label, const std::vector<std::string>& flags,
                 int intervalMilliseconds) {
    const std::string size = std::to_string(kScaleWidth) + "x" + std::to_string(kScaleHeight);
    test::XvfbServer xvfb;
    const std::string display = xvfb.Start(kScaleWidth, kScaleHeight, 24);
    if (display.empty()) {
        std::printf("x11 %s: %s\n", size.c_str(), xvfb.Error().c_str());
        return;
    }
    X11Animator animator;
    if (!animator.Start(display, intervalMilliseconds)) {
        std::printf("x11 %s: the animating X client could not open %s\n", size.c_str(),
                    display.c_str());
        return;
    }
    std::string error;
    auto server = PeerServer::Tessmirel("x11:" + display, "xtest", display, error, flags);
    if (!server) {
        std::printf("x11 %s: %s\n", size.c_str(), error.c_str());
        return;
    }
    RunScale("x11 " + size + label, *server, seconds);
    animator.Stop();
}

// One viewer of a still screen, once the updates that follow its connection are over.
bool MeasureStill(const std::string& name, PeerServer& server, double seconds, Window& window) {
    Viewers viewers;
    if (!AddViewers(viewers, 1, server.Port())) return false;
    if (!WaitForUpdates(viewers, 1, kWarmUpBoundMilliseconds)) {
        std::printf("%s: no first update\n", name.c_str());
        return false;
    }
    WaitForQuiet(viewers, 1000, 10000);
    window = Measure(server.Pid(), ChildProcessNamed("Xvfb"), viewers, seconds);
    std::printf("%-20s %12.2f %12.4f %12.4f %9.1f\n", name.c_str(), Mean(window.rates),
                window.serverCpuPerSecond, window.xServerCpuPerSecond, window.residentMiB);
    std::fflush(stdout);
    StopViewers(viewers);
    return true;
}

void RunStillScreen(double seconds) {
    test::XvfbServer xvfb;
    const std::string display = xvfb.Start(1920, 1080, 24);
    if (display.empty()) {
        std::printf("still screen: %s\n", xvfb.Error().c_str());
        return;
    }
    std::printf("\nStill 1920x1080 X screen, one viewer, measured after its first updates\n");
    std::printf("%-20s %12s %12s %12s %9s\n", "server", "upd/s", "CPU-s/s", "Xvfb CPU-s/s",
                "RSS MiB");
    Window ours;
    Window theirs;
    std::string error;
    bool haveOurs = false;
    if (auto server = PeerServer::Tessmirel("x11:" + display, "xtest", display, error))
        haveOurs = MeasureStill("tessmirel", *server, seconds, ours);
    else
        std::printf("tessmirel: %s\n", error.c_str());
    bool haveTheirs = false;
    if (auto server = PeerServer::X11vnc(display, error))
        haveTheirs = MeasureStill("x11vnc", *server, seconds, theirs);
    else
        std::printf("x11vnc: %s\n", error.c_str());
    std::printf("LibVNCServer's example servers: not measured (Debian ships them as source only)\n");
    if (!haveOurs || !haveTheirs) return;
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("ratio tessmirel / x11vnc (0: x11vnc used no measurable time): server CPU %.1f,\n"
                "  server and Xvfb CPU %.1f, RSS %.1f\n",
                ratio(ours.serverCpuPerSecond, theirs.serverCpuPerSecond),
                ratio(ours.serverCpuPerSecond + ours.xServerCpuPerSecond,
                      theirs.serverCpuPerSecond + theirs.xServerCpuPerSecond),
                ratio(ours.residentMiB, theirs.residentMiB));
}

}  // namespace
}  // namespace tessmirel::bench

int main(int argc, char** argv) {
    using namespace tessmirel::bench;
    double seconds = 0;
    if (!SecondsArgument(argc, argv, 3.0, "usage: tessmirel_scale_bench [seconds per configuration, 0 to 600]\n", seconds)) return 2;
    BenchViewer::SilenceLibrary();
    std::printf("tessmirel_scale_bench: %.1f s per configuration; load average %s (%u CPUs)\n",
                seconds, LoadAverage().c_str(), std::thread::hardware_concurrency());
    std::printf("server: %s, --ui headless, Frequency 100, Encoding Hextile; figures of its own\n"
                "process (/proc/PID); viewers: libvncclient, 32 bits per pixel, \"hextile raw\",\n"
                "one thread each in this process, loopback. Shared machines make them noisy:\n"
                "compare ratios taken in one run.\n",
                TESSMIREL_EXECUTABLE);
    std::printf("vs 1: the mean rate against that of one viewer; MiB/viewer: resident memory above\n"
                "the server's before any viewer came, per viewer; viewers CPU: this process's\n"
                "CPU-s/s (when near its cores, the viewers and not the server set the rate). The\n"
                "virtual screen changes by a pointer that an extra connection (no updates) moves\n"
                "every 2 ms.\n");
    PrintScaleHeader();
    RunVirtualScale(seconds);
    RunX11Scale(seconds, "", {}, 5);
    // A screen changing 20 times a second, both protocols: every viewer should get each change.
    RunX11Scale(seconds, " 20Hz classic", {}, 50);
    RunX11Scale(seconds, " 20Hz modern", {"--protocol", "modern"}, 50);
    RunStillScreen(seconds);
    return 0;
}
