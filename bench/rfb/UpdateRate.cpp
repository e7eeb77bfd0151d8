// Updates per second and server CPU time per update that a libvncclient viewer on loopback
// receives from a constantly changing virtual screen at Frequency 1.
//
//   tessmirel_update_rate [seconds]
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/rfb/CpuTime.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"

namespace {

using tessmirel::bench::ProcessCpuSeconds;
using tessmirel::bench::ThreadCpuSeconds;

void Measure(int width, int height, int encoding, double seconds) {
    using namespace tessmirel;
    test::VirtualServer::Options options;
    options.width = width;
    options.height = height;
    options.encoding = encoding;
    options.frequency = 1;
    options.logging = false;
    test::VirtualServer server(options);
    server.Device().FillRect(0, 0, width, height, 0x2104);
    if (!server.Start()) {
        std::printf("server did not start\n");
        return;
    }
    test::VncViewer viewer;
    test::VncViewer::Options viewerOptions;
    viewerOptions.encodings = encoding == 5 ? "hextile" : "raw";
    if (!viewer.Connect(server.Port(), viewerOptions) || !viewer.WaitForUpdates(1)) {
        std::printf("viewer did not connect\n");
        return;
    }

    std::atomic<bool> changing{true};
    std::atomic<double> changerCpu{0};
    std::thread changer([&] {
        std::uint16_t colour = 0;
        while (changing.load()) {
            // A moving block, as a window being dragged would change the screen.
            int x = (colour * 7) % (width - 64);
            int y = (colour * 13) % (height - 64);
            server.Device().FillRect(x, y, 64, 64, colour++);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        changerCpu.store(ThreadCpuSeconds());
    });

    double viewerCpuBefore = ThreadCpuSeconds();
    double processCpuBefore = ProcessCpuSeconds();
    int updatesBefore = viewer.Updates();
    auto begin = std::chrono::steady_clock::now();
    auto deadline = begin + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline)
        viewer.WaitForFrame([] { return true; }, 200);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    int updates = viewer.Updates() - updatesBefore;
    double viewerCpu = ThreadCpuSeconds() - viewerCpuBefore;
    changing.store(false);
    changer.join();
    double serverCpu = ProcessCpuSeconds() - processCpuBefore - viewerCpu - changerCpu.load();

    std::printf("%4dx%-4d %-8s updates/s %7.1f   server CPU per update %7.3f ms   viewer CPU per update %7.3f ms\n",
                width, height, encoding == 5 ? "Hextile" : "Raw", updates / elapsed,
                updates > 0 ? serverCpu * 1000 / updates : 0.0, updates > 0 ? viewerCpu * 1000 / updates : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::printf("viewer: libvncclient, 32 bits per pixel, loopback; Frequency 1 ms; %.1f s each\n", seconds);
    for (int encoding : {0, 5}) {
        Measure(240, 320, encoding, seconds);
        Measure(1024, 768, encoding, seconds);
    }
    return 0;
}
