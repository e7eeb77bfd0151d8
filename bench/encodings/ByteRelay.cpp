#include "bench/encodings/ByteRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tessmirel::bench {
namespace {

constexpr int kPollMilliseconds = 100;
constexpr int kAcceptRounds = 200;  // 20 s for the viewer to connect

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

constexpr std::size_t kHeadBytes = 4096;

// Copies what `from` has to `to`; false when either side is done.
template <typename Seen>
bool Copy(int from, int to, Seen seen) {
    char buffer[65536];
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t sent = 0; sent < n;) {
        const ssize_t m = write(to, buffer + sent, static_cast<std::size_t>(n - sent));
        if (m <= 0) return false;
        sent += m;
    }
    seen(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

ByteRelay::~ByteRelay() { Stop(); }

std::uint16_t ByteRelay::Start(std::uint16_t serverPort) {
    serverPort_ = serverPort;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    thread_ = std::thread([this] { Run(); });
    return ntohs(address.sin_port);
}

void ByteRelay::Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
}

void ByteRelay::Keep(const char* bytes, std::size_t count) {
    {
        const std::lock_guard<std::mutex> lock(headLock_);
        const std::size_t room = kHeadBytes - std::min(kHeadBytes, head_.size());
        head_.insert(head_.end(), bytes, bytes + std::min(room, count));
    }
    serverBytes_.fetch_add(count);
}

std::uint64_t ByteRelay::HandshakeBytes() const {
    const std::lock_guard<std::mutex> lock(headLock_);
    const std::vector<std::uint8_t>& h = head_;
    auto u32 = [&h](std::size_t at) {
        return static_cast<std::uint32_t>(h[at] << 24 | h[at + 1] << 16 | h[at + 2] << 8 |
                                          h[at + 3]);
    };
    if (h.size() < 12) return 0;
    const int minor = (h[8] - '0') * 100 + (h[9] - '0') * 10 + (h[10] - '0');
    std::size_t at = 12;
    if (minor >= 7) {
        if (h.size() < at + 1 || h[at] == 0) return 0;  // no types: a refusal
        at += 1 + h[at];
        at += minor >= 8 ? 4 : 0;  // SecurityResult (3.7 sends none for None)
    } else {
        at += 4;
    }
    if (h.size() < at + 24) return 0;
    at += 24 + u32(at + 20);
    return h.size() >= at ? at : 0;
}

void ByteRelay::Run() {
    pollfd waiting{listener_, POLLIN, 0};
    int rounds = 0;
    while (!stop_.load() && poll(&waiting, 1, kPollMilliseconds) == 0 && ++rounds < kAcceptRounds) {
    }
    if (stop_.load() || (waiting.revents & POLLIN) == 0) return;
    const int viewer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(serverPort_);
    if (viewer >= 0 && server >= 0 &&
        connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pollfd sides[2] = {{viewer, POLLIN, 0}, {server, POLLIN, 0}};
        while (!stop_.load()) {
            if (poll(sides, 2, kPollMilliseconds) < 0) break;
            if ((sides[0].revents & (POLLIN | POLLHUP)) != 0 &&
                !Copy(viewer, server, [](const char*, std::size_t) {})) {
                break;
            }
            if ((sides[1].revents & (POLLIN | POLLHUP)) != 0 &&
                !Copy(server, viewer, [this](const char* bytes, std::size_t n) { Keep(bytes, n); })) {
                break;
            }
        }
    }
    if (viewer >= 0) close(viewer);
    if (server >= 0) close(server);
}

}  // namespace tessmirel::bench
