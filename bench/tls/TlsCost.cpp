// Usage: tessmirel_tls_bench [frames]
// Prints handshakes per second (certificate and anonymous sessions, loopback) and, for full
// 1024x768x32 updates sent to one viewer, MB/s and the server's CPU milliseconds per update
// through TLS against plain TCP. The viewer runs in the same process, so the CPU figure is the
// sending side's thread time.

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "platform/Socket.h"
#include "platform/linux/tls/GnuTlsChannels.h"
#include "platform/linux/tls/TlsCertificate.h"
#include "tests/support/AddressConnect.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/tls/TlsTestClient.h"

using namespace tessmirel;
using platform::Socket;
using platform::TlsMode;

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Pair {
    std::optional<Socket> server;  // the plaintext end (TLS) or the accepted socket (plain)
    std::unique_ptr<test::TlsTestClient> viewer;
    int plainViewer = -1;
};

Pair Connect(Socket& listener, platform::GnuTlsChannels* channels, TlsMode mode) {
    Pair pair;
    int descriptor = test::ConnectToAddress("127.0.0.1", listener.LocalPort());
    Socket accepted;
    listener.Accept(accepted);
    if (channels == nullptr) {
        pair.server = std::move(accepted);
        pair.plainViewer = descriptor;
        return pair;
    }
    std::string error;
    auto server = std::async(std::launch::async, [&, socket = std::move(accepted)]() mutable {
        return channels->Secure(std::move(socket), mode, 10000, error);
    });
    pair.viewer = std::make_unique<test::TlsTestClient>(descriptor, mode == TlsMode::Anonymous);
    std::string viewerError;
    if (!pair.viewer->Handshake(viewerError)) std::fprintf(stderr, "handshake: %s\n", viewerError.c_str());
    pair.server = server.get();
    if (!pair.server) std::fprintf(stderr, "secure: %s\n", error.c_str());
    return pair;
}

void Handshakes(Socket& listener, platform::GnuTlsChannels& channels, TlsMode mode, const char* name) {
    constexpr int kCount = 100;
    auto start = std::chrono::steady_clock::now();
    double cpu = ProcessCpuSeconds();
    for (int i = 0; i < kCount; ++i) Connect(listener, &channels, mode);
    double wall = Seconds(std::chrono::steady_clock::now() - start);
    std::printf("%-12s handshakes: %7.1f per second (both sides on one loopback; %.2f ms CPU each, both sides)\n",
                name, kCount / wall, 1000 * (ProcessCpuSeconds() - cpu) / kCount);
}

void Updates(Socket& listener, platform::GnuTlsChannels* channels, TlsMode mode, const char* name, int frames) {
    const std::size_t frameBytes = 1024 * 768 * 4;
    std::string frame(frameBytes, '\0');
    for (std::size_t i = 0; i < frameBytes; ++i) frame[i] = static_cast<char>(i * 2654435761u >> 24);
    Pair pair = Connect(listener, channels, mode);
    auto reader = std::async(std::launch::async, [&] {
        std::string buffer(1 << 16, '\0');
        std::size_t total = 0;
        while (total < frameBytes * static_cast<std::size_t>(frames)) {
            long got = pair.viewer ? pair.viewer->ReceiveSome(buffer.data(), buffer.size())
                                   : static_cast<long>(recv(pair.plainViewer, buffer.data(), buffer.size(), 0));
            if (got <= 0) break;
            total += static_cast<std::size_t>(got);
        }
        return total;
    });
    auto start = std::chrono::steady_clock::now();
    double cpuBefore = ProcessCpuSeconds();
    double threadBefore = ThreadCpuSeconds();
    for (int f = 0; f < frames; ++f) {
        std::size_t done = 0;
        while (done < frameBytes) {
            long sent = pair.server->Send(frame.data() + done, frameBytes - done);
            if (sent <= 0) break;
            done += static_cast<std::size_t>(sent);
        }
    }
    std::size_t received = reader.get();
    double wall = Seconds(std::chrono::steady_clock::now() - start);
    double process = ProcessCpuSeconds() - cpuBefore;
    double writer = ThreadCpuSeconds() - threadBefore;
    std::printf("%-12s updates: %7.1f MB/s, %6.2f ms CPU per update in all (writer %.2f ms), %zu bytes\n", name,
                static_cast<double>(received) / wall / 1e6, 1000 * process / frames, 1000 * writer / frames, received);
    if (pair.plainViewer >= 0) close(pair.plainViewer);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    test::TemporaryDirectory home;
    bool created = false;
    std::string error;
    std::string certificate = home.File("tls-certificate.pem");
    std::string key = home.File("tls-key.pem");
    if (!platform::TlsCertificate::EnsureSelfSigned(certificate, key, "bench", created, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto channels = platform::GnuTlsChannels::Create(certificate, key, error);
    if (!channels) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Socket listener = Socket::CreateTcp();
    if (!listener.Bind(0x7f000001u, 0) || !listener.Listen(16)) return 1;
    Handshakes(listener, *channels, TlsMode::Certificate, "certificate");
    Handshakes(listener, *channels, TlsMode::Anonymous, "anonymous");
    Updates(listener, nullptr, TlsMode::Certificate, "plain TCP", frames);
    Updates(listener, channels.get(), TlsMode::Certificate, "certificate", frames);
    Updates(listener, channels.get(), TlsMode::Anonymous, "anonymous", frames);
    return 0;
}
