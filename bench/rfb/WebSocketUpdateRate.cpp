// Updates per second and server CPU time per update for one viewer over plain TCP and the same
// viewer through the web listener's WebSocket bridge, from a constantly changing virtual screen
// at Frequency 1. The viewer is a minimal RFB reader (32 bits per pixel, Raw only, so both paths
// send the same bytes); "server CPU" is the process's CPU less the viewer's and the screen
// changer's threads, so on the WebSocket path it includes the bridge's thread.
//
//   tessmirel_websocket_update_rate [seconds]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/web/WebListener.h"
#include "server/WebViewerAdoption.h"
#include "tests/support/RfbTestClient.h"
#include "bench/rfb/CpuTime.h"
#include "tests/support/VirtualServer.h"
#include "tests/web/WebSocketClient.h"

namespace {

using namespace tessmirel;

using bench::ProcessCpuSeconds;
using bench::ThreadCpuSeconds;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

// Version 3.3, security None, shared, then 32-bit pixels and Raw only.
template <typename Stream>
bool Handshake(Stream& stream) {
    if (stream.Read(12).size() != 12) return false;
    stream.Send(Bytes({'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '3', '\n'}));
    if (stream.Read(4).size() != 4) return false;
    stream.Send(Bytes({1}));
    std::vector<std::uint8_t> init = stream.Read(24);
    if (init.size() != 24) return false;
    stream.Read((init[20] << 24) | (init[21] << 16) | (init[22] << 8) | init[23]);
    stream.Send(Bytes({0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}));
    stream.Send(Bytes({2, 0, 0, 1, 0, 0, 0, 0}));
    return true;
}

// One whole FramebufferUpdate of Raw rectangles; false when the stream ended.
template <typename Stream>
bool ReadUpdate(Stream& stream) {
    std::vector<std::uint8_t> header = stream.Read(4, 2000);
    if (header.size() != 4 || header[0] != 0) return false;
    int rectangles = (header[2] << 8) | header[3];
    for (int r = 0; r < rectangles; ++r) {
        std::vector<std::uint8_t> rect = stream.Read(12, 2000);
        if (rect.size() != 12) return false;
        std::size_t width = (rect[4] << 8) | rect[5], height = (rect[6] << 8) | rect[7];
        std::size_t length = width * height * 4;
        if (stream.Read(length, 2000).size() != length) return false;
    }
    return true;
}

template <typename Stream>
void Measure(const char* path, Stream& stream, test::VirtualServer& server, double seconds) {
    if (!Handshake(stream) || !ReadUpdate(stream)) {
        std::printf("%-9s viewer did not connect\n", path);
        return;
    }
    const int width = server.options.width, height = server.options.height;
    std::atomic<bool> changing{true};
    std::atomic<double> changerCpu{0};
    std::thread changer([&] {
        std::uint16_t colour = 0;
        while (changing.load()) {
            server.Device().FillRect((colour * 7) % (width - 64), (colour * 13) % (height - 64), 64, 64, colour);
            ++colour;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        changerCpu.store(ThreadCpuSeconds());
    });
    const double viewerCpuBefore = ThreadCpuSeconds(), processCpuBefore = ProcessCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    const auto deadline = begin + std::chrono::duration<double>(seconds);
    int updates = 0;
    while (std::chrono::steady_clock::now() < deadline && ReadUpdate(stream)) ++updates;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double viewerCpu = ThreadCpuSeconds() - viewerCpuBefore;
    changing.store(false);
    changer.join();
    const double serverCpu = ProcessCpuSeconds() - processCpuBefore - viewerCpu - changerCpu.load();
    std::printf("%4dx%-4d %-9s updates/s %7.1f   server CPU per update %7.3f ms   viewer CPU per update %7.3f ms\n",
                width, height, path, updates / elapsed, updates > 0 ? serverCpu * 1000 / updates : 0.0,
                updates > 0 ? viewerCpu * 1000 / updates : 0.0);
}

void MeasureBoth(int width, int height, double seconds) {
    for (bool web : {false, true}) {
        test::VirtualServer::Options options;
        options.width = width;
        options.height = height;
        options.frequency = 1;
        options.logging = false;
        test::VirtualServer server(options);
        server.Device().FillRect(0, 0, width, height, 0x2104);
        if (!server.Start()) return;
        WebViewerAdoption adoption(server.Server());
        platform::WebListener::Config config;
        config.addresses = {"127.0.0.1"};
        platform::WebListener listener(config, adoption);
        std::string error;
        if (!listener.Start(error)) {
            std::printf("web listener: %s\n", error.c_str());
            return;
        }
        if (web) {
            test::WebSocketClient viewer;
            if (viewer.Connect(listener.Port())) Measure("WebSocket", viewer, server, seconds);
        } else {
            test::RfbTestClient viewer;
            if (viewer.Connect(server.Port())) Measure("TCP", viewer, server, seconds);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::printf("viewer: minimal RFB reader, 32 bits per pixel, Raw, loopback; Frequency 1 ms; %.1f s each\n", seconds);
    MeasureBoth(240, 320, seconds);
    MeasureBoth(1024, 768, seconds);
    return 0;
}
