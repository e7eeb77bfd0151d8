// One full frame per encoding from each server on the same Xvfb screen: bytes on the wire and
// the server's CPU time, for a photo-like and a text screen. The servers: x0vncserver
// (tigervnc-scraping-server) and x11vnc from Debian, and ours (build/tessmirel on the X screen)
// run with the flags given after --ours (say, --ours --protocol modern); without --ours, ours
// is left out. One libvncclient viewer at 32 bits per pixel asks for ZRLE, Tight without JPEG,
// or Tight with JPEG quality 6 (compress level 6 throughout); its bytes are counted by a relay
// from the end of the handshake until the viewer shows the screen (up to the pointer some servers
// draw in; with JPEG, within a mean error of 8 per channel). Beside them,
// "encoders" is our encoders run in this process on the same screen (captured from X): the
// bytes of that frame as a server of them sends it, and this thread's CPU time.
//
//     tessmirel_encodings_bench [--size WxH]... [--no-peers] [--ours FLAG...]
//
// --no-peers measures our encoders alone.

#include <rfb/rfbclient.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/encodings/ByteRelay.h"
#include "bench/encodings/ScreenScenes.h"
#include "bench/scale/PeerServer.h"
#include "bench/scale/ProcessSample.h"
#include "encode/EncodeParameters.h"
#include "encode/EncoderStreams.h"
#include "encode/EncodingNumbers.h"
#include "encode/PrepareRectangle.h"
#include "tests/encode/FormatFrames.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel::bench {
namespace {

constexpr int kFrameBoundMilliseconds = 30000;

struct Request {
    const char* name;
    const char* encodings;
    int quality;  // -1: no JPEG
};

constexpr Request kRequests[] = {
    {"zrle", "zrle", -1},
    {"tight", "tight", -1},
    {"tight_q6", "tight", 6},
};

void Quiet(const char*, ...) {}

// The screen area the updates of one viewer have covered.
struct Coverage {
    int width = 0, height = 0;
    std::vector<bool> covered;
    long remaining = 0;
};

void OnRectangle(rfbClient* client, int x, int y, int w, int h) {
    auto* coverage = static_cast<Coverage*>(
        rfbClientGetClientData(client, reinterpret_cast<void*>(&OnRectangle)));
    for (int row = y; row < y + h && row < coverage->height; ++row) {
        for (int column = x; column < x + w && column < coverage->width; ++column) {
            auto cell = coverage->covered[static_cast<std::size_t>(row) * coverage->width + column];
            if (!cell) {
                cell = true;
                --coverage->remaining;
            }
        }
    }
}

struct Measurement {
    bool ok = false;
    std::uint64_t bytes = 0;
    double cpuMilliseconds = 0;
    double wallMilliseconds = 0;
    std::string error;
};

// The mean difference per 8-bit channel between the viewer's framebuffer and the screen (32-bit
// 0x00RRGGBB little-endian pixels), in the viewer's own format.
double MeanDifference(const rfbClient* client, const std::vector<std::uint8_t>& screen) {
    const std::size_t pixels = static_cast<std::size_t>(client->width) * client->height;
    if (client->frameBuffer == nullptr || screen.size() != pixels * 4) return 255;
    const auto& f = client->format;
    double total = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t v;
        std::memcpy(&v, client->frameBuffer + 4 * i, 4);
        const int channels[3][2] = {{static_cast<int>((v >> f.redShift) & 255), screen[4 * i + 2]},
                                    {static_cast<int>((v >> f.greenShift) & 255), screen[4 * i + 1]},
                                    {static_cast<int>((v >> f.blueShift) & 255), screen[4 * i]}};
        for (const auto& c : channels) total += std::abs(c[0] - c[1]);
    }
    return total / (3.0 * static_cast<double>(pixels));
}

// Measures until the viewer shows the screen: up to the pointer, or for JPEG within a mean
// error of 8 per channel. Some servers first send what they had before their first look at the screen, so
// "the updates covered the screen" is not enough.
Measurement MeasureFrame(std::uint16_t serverPort, int serverPid, const Request& request,
                         const std::vector<std::uint8_t>& screen) {
    Measurement result;
    ByteRelay relay;
    const std::uint16_t port = relay.Start(serverPort);
    if (port == 0) {
        result.error = "relay could not listen";
        return result;
    }
    rfbClient* client = rfbGetClient(8, 3, 4);
    client->appData.encodingsString = request.encodings;
    client->appData.compressLevel = 6;
    client->appData.enableJPEG = request.quality >= 0 ? TRUE : FALSE;
    client->appData.qualityLevel = request.quality >= 0 ? request.quality : 0;
    client->appData.useRemoteCursor = FALSE;
    client->canHandleNewFBSize = FALSE;
    std::free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = port;
    Coverage coverage;
    rfbClientSetClientData(client, reinterpret_cast<void*>(&OnRectangle), &coverage);
    client->GotFrameBufferUpdate = OnRectangle;
    const ProcessSample before = SampleProcess(serverPid);
    const auto start = std::chrono::steady_clock::now();
    if (!rfbInitClient(client, nullptr, nullptr)) {
        result.error = "viewer could not connect";
        return result;
    }
    coverage.width = client->width;
    coverage.height = client->height;
    coverage.covered.assign(static_cast<std::size_t>(client->width) * client->height, false);
    coverage.remaining = static_cast<long>(client->width) * client->height;
    const auto deadline = start + std::chrono::milliseconds(kFrameBoundMilliseconds);
    // Lossless: within what a pointer drawn into the picture accounts for (servers draw it in
    // for a viewer that takes no cursor shapes).
    const double tolerance = request.quality >= 0 ? 8.0 : 0.1;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        const int ready = WaitForMessage(client, 100000);
        if (ready < 0 || (ready > 0 && !HandleRFBServerMessage(client))) break;
        shown = ready > 0 && coverage.remaining == 0 && MeanDifference(client, screen) <= tolerance;
    }
    const ProcessSample after = SampleProcess(serverPid);
    result.wallMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.ok = shown;
    if (!result.ok) result.error = "the viewer never showed the screen";
    // Everything after ServerInit is the frame (the peers send nothing else unasked).
    const std::uint64_t handshake = relay.HandshakeBytes();
    result.bytes = relay.ServerBytes() - handshake;
    if (handshake == 0) {
        result.ok = false;
        result.error = "handshake not understood";
    }
    result.cpuMilliseconds = (after.cpuSeconds - before.cpuSeconds) * 1000.0;
    std::free(client->frameBuffer);
    client->frameBuffer = nullptr;
    rfbClientCleanup(client);
    relay.Stop();
    return result;
}

// x0vncserver on the display, loopback only, no security. Debian's x0vncserver is a Perl
// wrapper; the server itself, X0tigervnc, is run directly so that its CPU time can be read.
class X0vncServer {
public:
    bool Start(const std::string& display, std::string& error) {
        const std::string program = PeerServer::FindProgram("X0tigervnc");
        if (program.empty()) {
            error = "X0tigervnc not installed (tools/install-bench-deps.sh installs it)";
            return false;
        }
        port_ = test::FreePort();
        process_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            program, "-display", display, "-rfbport", std::to_string(port_), "-localhost",
            "-SecurityTypes", "None", "-AlwaysShared"});
        if (test::WaitUntil([&] { return test::IsListening(port_) || !process_->Running(); },
                            20000) &&
            process_->Running()) {
            return true;
        }
        error = "x0vncserver did not start listening";
        return false;
    }
    ~X0vncServer() {
        if (process_ && process_->Running()) {
            process_->Signal(SIGTERM);
            process_->Wait(5000);
        }
    }
    std::uint16_t Port() const { return port_; }
    int Pid() const { return process_->Pid(); }

private:
    std::uint16_t port_ = 0;
    std::unique_ptr<test::ChildProcess> process_;
};

void Report(const char* size, Scene scene, const char* server, const Request& request,
            const Measurement& m) {
    if (!m.ok) {
        std::printf("%-10s %-6s %-12s %-9s failed: %s (%llu bytes)\n", size, SceneName(scene),
                    server, request.name, m.error.c_str(),
                    static_cast<unsigned long long>(m.bytes));
        return;
    }
    std::printf("%-10s %-6s %-12s %-9s %10llu bytes %9.1f ms cpu %9.1f ms wall\n", size,
                SceneName(scene), server, request.name, static_cast<unsigned long long>(m.bytes),
                m.cpuMilliseconds, m.wallMilliseconds);
}

// Our encoders on the same screen, in the process: one frame prepared and appended for one
// connection, as a server of those encoders would send it, with this thread's CPU time.
void MeasureOurEncoders(const char* size, Scene scene, const std::vector<std::uint8_t>& screen,
                        int width, int height) {
    const PixelFormat format = test::MakeFormat(32, 24, false, 255, 255, 255, 16, 8, 0);
    for (const Request& request : kRequests) {
        const std::int32_t number =
            std::strcmp(request.encodings, "zrle") == 0 ? encoding::kZrle : encoding::kTight;
        const EncodeParameters parameters = NormaliseParameters(number, 6, request.quality);
        Measurement m;
        timespec before{}, after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        const auto start = std::chrono::steady_clock::now();
        EncoderStreams streams;
        std::vector<std::uint8_t> out;
        const auto prepared =
            PrepareRectangle({screen, static_cast<std::size_t>(width) * 4, width, height}, format,
                             parameters, {0, 0});
        m.ok = prepared && streams.Append(*prepared, out) == prepared->RectangleCount();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        m.wallMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        m.cpuMilliseconds =
            (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
        // The FramebufferUpdate header and the rectangles, as they go on the wire.
        m.bytes = 4 + out.size();
        if (!m.ok) m.error = "not encoded";
        Report(size, scene, "encoders", request, m);
    }
}

void MeasureServer(const char* size, Scene scene, const char* name, std::uint16_t port, int pid,
                   const std::vector<std::uint8_t>& screen) {
    for (const Request& request : kRequests)
        Report(size, scene, name, request, MeasureFrame(port, pid, request, screen));
}

}  // namespace
}  // namespace tessmirel::bench

int main(int argc, char** argv) {
    using namespace tessmirel;
    using namespace tessmirel::bench;
    rfbClientLog = Quiet;
    rfbClientErr = Quiet;
    std::vector<std::pair<int, int>> sizes;
    bool ours = false;
    bool peers = true;
    std::vector<std::string> oursFlags;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        int w = 0, h = 0;
        if (argument == "--size" && i + 1 < argc &&
            std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2) {
            sizes.emplace_back(w, h);
            ++i;
        } else if (argument == "--no-peers") {
            peers = false;
        } else if (argument == "--ours") {
            ours = true;
            oursFlags.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr, "usage: %s [--size WxH]... [--no-peers] [--ours FLAG...]\n",
                         argv[0]);
            return 2;
        }
    }
    if (sizes.empty()) sizes = {{1024, 768}, {1920, 1080}};
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        test::XvfbServer xvfb;
        const std::string display = xvfb.Start(width, height, 24);
        if (display.empty()) {
            std::fprintf(stderr, "Xvfb: %s\n", xvfb.Error().c_str());
            return 1;
        }
        ScreenScenes scenes(display);
        for (const Scene scene : {Scene::Photo, Scene::Text}) {
            if (!scenes.Show(scene, width, height)) {
                std::fprintf(stderr, "could not show the %s scene\n", SceneName(scene));
                return 1;
            }
            std::string error;
            const std::vector<std::uint8_t> screen = scenes.Capture(width, height);
            MeasureOurEncoders(size.c_str(), scene, screen, width, height);
            if (!peers) continue;
            {
                X0vncServer x0vnc;
                if (x0vnc.Start(display, error)) {
                    MeasureServer(size.c_str(), scene, "x0vncserver", x0vnc.Port(), x0vnc.Pid(), screen);
                } else {
                    std::printf("%s x0vncserver: %s\n", size.c_str(), error.c_str());
                }
            }
            if (auto x11vnc = PeerServer::X11vnc(display, error)) {
                MeasureServer(size.c_str(), scene, "x11vnc", x11vnc->Port(), x11vnc->Pid(), screen);
            } else {
                std::printf("%s x11vnc: %s\n", size.c_str(), error.c_str());
            }
            if (ours) {
                if (auto server =
                        PeerServer::Tessmirel("x11", "xtest", display, error, oursFlags)) {
                    MeasureServer(size.c_str(), scene, "tessmirel", server->Port(), server->Pid(), screen);
                } else {
                    std::printf("%s tessmirel: %s\n", size.c_str(), error.c_str());
                }
            }
        }
    }
    return 0;
}
