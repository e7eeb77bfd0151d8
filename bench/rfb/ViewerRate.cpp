// Updates per second per viewer and server CPU for N libvncclient viewers of one server, on the
// virtual device or on a private Xvfb, with the screen changing constantly or standing still.
//
//   tessmirel_viewer_rate virtual|x11 WIDTHxHEIGHT VIEWERS SECONDS raw|hextile changing|still
//                         [frequency-ms]
//
// The server runs in this process; its CPU is the process's minus what the viewer threads and
// the thread that changes the screen used (the X server's own work is not counted).
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/rfb/CpuTime.h"
#include "platform/linux/x11/X11Screen.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"
#include "tests/support/XvfbServer.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

namespace {

using namespace tessmirel;

using bench::ProcessCpuSeconds;
using bench::ThreadCpuSeconds;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s virtual|x11 WxH viewers seconds raw|hextile changing|still [frequency]\n",
                     argv[0]);
        return 2;
    }
    const bool x11 = std::strcmp(argv[1], "x11") == 0;
    int width = 0, height = 0;
    std::sscanf(argv[2], "%dx%d", &width, &height);
    const int viewers = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const bool hextile = std::strcmp(argv[5], "hextile") == 0;
    const bool changing = std::strcmp(argv[6], "changing") == 0;
    const int frequency = argc > 7 ? std::atoi(argv[7]) : 100;

    test::XvfbServer xvfb;
    std::string display;
    if (x11) {
        display = xvfb.Start(width, height, 24);
        if (display.empty()) {
            std::fprintf(stderr, "no Xvfb: %s\n", xvfb.Error().c_str());
            return 1;
        }
    }

    test::VirtualServer::Options options;
    options.width = width;
    options.height = height;
    options.encoding = hextile ? 5 : 0;
    options.frequency = static_cast<std::uint32_t>(frequency);
    options.logging = std::getenv("RATE_LOG") != nullptr;
    test::VirtualServer server(options);
    server.Device().FillRect(0, 0, width, height, 0x2104);
    if (x11) {
        std::string error;
        auto screen = platform::X11Screen::Open(display, error);
        if (!screen) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        server.Platform().screen = std::move(screen);
    }
    if (!server.Start()) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }

    std::vector<std::unique_ptr<test::VncViewer>> clients;
    for (int i = 0; i < viewers; ++i) {
        clients.push_back(std::make_unique<test::VncViewer>());
        test::VncViewer::Options viewerOptions;
        viewerOptions.encodings = hextile ? "hextile" : "raw";
        if (!clients.back()->Connect(server.Port(), viewerOptions)) {
            std::fprintf(stderr, "viewer %d did not connect\n", i);
            return 1;
        }
    }
    for (auto& client : clients) client->WaitForUpdates(1, 20000);

    std::atomic<bool> running{true};
    std::atomic<double> changerCpu{0};
    std::thread changer([&] {
        Display* x = x11 ? XOpenDisplay(display.c_str()) : nullptr;
        GC gc = x ? XCreateGC(x, DefaultRootWindow(x), 0, nullptr) : nullptr;
        std::uint16_t colour = 0;
        while (running.load()) {
            if (changing) {
                // A moving block, as a window being dragged would change the screen.
                int bx = (colour * 7) % (width - 64);
                int by = (colour * 13) % (height - 64);
                if (x) {
                    XSetForeground(x, gc, static_cast<unsigned long>(colour) * 0x010203u);
                    XFillRectangle(x, DefaultRootWindow(x), gc, bx, by, 64, 64);
                    XFlush(x);
                } else {
                    server.Device().FillRect(bx, by, 64, 64, colour);
                }
                ++colour;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (x) {
            XFreeGC(x, gc);
            XCloseDisplay(x);
        }
        changerCpu.store(ThreadCpuSeconds());
    });

    std::vector<int> counts(static_cast<std::size_t>(viewers), 0);
    std::vector<double> viewerCpu(static_cast<std::size_t>(viewers), 0);
    // Settle (taking what arrives, so nothing queued counts below), then measure.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < settled)
        for (auto& client : clients) client->WaitForFrame([] { return true; }, 5);
    const double processBefore = ProcessCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    const auto deadline = begin + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < viewers; ++i) {
        threads.emplace_back([&, i] {
            const double cpuBefore = ThreadCpuSeconds();
            const int before = clients[i]->Updates();
            while (std::chrono::steady_clock::now() < deadline)
                clients[i]->WaitForFrame([] { return true; }, 100);
            counts[i] = clients[i]->Updates() - before;
            viewerCpu[i] = ThreadCpuSeconds() - cpuBefore;
        });
    }
    for (auto& thread : threads) thread.join();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double processCpu = ProcessCpuSeconds() - processBefore;
    running.store(false);
    changer.join();

    double totalViewerCpu = 0;
    int total = 0, least = counts.empty() ? 0 : counts[0], most = least;
    for (int i = 0; i < viewers; ++i) {
        totalViewerCpu += viewerCpu[i];
        total += counts[i];
        least = std::min(least, counts[i]);
        most = std::max(most, counts[i]);
    }
    // The changer's CPU is its whole life's; its share of the measured span is close enough.
    const double serverCpu = processCpu - totalViewerCpu - changerCpu.load() * elapsed / (elapsed + 1.5);
    std::printf("%-7s %4dx%-4d %-7s %-8s viewers %3d  updates/s per viewer %6.2f (min %5.2f max %5.2f)"
                "  server CPU-s/s %6.3f  CPU per update %7.3f ms\n",
                x11 ? "x11" : "virtual", width, height, hextile ? "hextile" : "raw",
                changing ? "changing" : "still", viewers, total / elapsed / viewers, least / elapsed,
                most / elapsed, serverCpu / elapsed, total > 0 ? serverCpu * 1000 / total : 0.0);
    server.Stop();
    if (std::getenv("RATE_LOG")) std::fputs(server.TakeLog().c_str(), stderr);
    return 0;
}
