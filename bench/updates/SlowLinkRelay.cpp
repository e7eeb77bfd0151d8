#include "bench/updates/SlowLinkRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

namespace tessmirel::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSmallBuffer = 32 * 1024;
constexpr std::size_t kPiece = 4096;

void SmallBuffers(int descriptor) {
    setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &kSmallBuffer, sizeof kSmallBuffer);
    setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &kSmallBuffer, sizeof kSmallBuffer);
    const int noDelay = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool SendAll(int descriptor, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t sent = ::send(descriptor, data, length, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

SlowLinkRelay::~SlowLinkRelay() { Stop(); }

std::uint16_t SlowLinkRelay::Start(std::uint16_t serverPort) {
    serverPort_ = serverPort;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return 0;
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    acceptThread_ = std::thread([this] { Accept(); });
    return ntohs(address.sin_port);
}

void SlowLinkRelay::Stop() {
    stop_.store(true);
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    if (up_.joinable()) up_.join();
    if (down_.joinable()) down_.join();
    for (int* descriptor : {&listener_, &viewer_, &server_}) {
        if (*descriptor >= 0) ::close(*descriptor);
        *descriptor = -1;
    }
}

void SlowLinkRelay::Accept() {
    // Bounded: the listener is shut down by Stop(), and the viewer comes within the run.
    pollfd waiting{listener_, POLLIN, 0};
    while (!stop_.load()) {
        if (::poll(&waiting, 1, 100) > 0) break;
    }
    if (stop_.load()) return;
    viewer_ = ::accept(listener_, nullptr, nullptr);
    if (viewer_ < 0) return;
    server_ = ::socket(AF_INET, SOCK_STREAM, 0);
    SmallBuffers(viewer_);
    SmallBuffers(server_);
    sockaddr_in address = Loopback(serverPort_);
    if (::connect(server_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    up_ = std::thread([this] { Carry(viewer_, server_); });
    down_ = std::thread([this] { Carry(server_, viewer_); });
}

void SlowLinkRelay::Carry(int from, int to) {
    struct Piece {
        Clock::time_point deliverAt;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<Piece> onTheWire;
    Clock::time_point linkFree = Clock::now();
    const auto delay = std::chrono::milliseconds(delayMilliseconds_);
    std::vector<std::uint8_t> buffer(kPiece);
    bool open = true;
    while (!stop_.load() && (open || !onTheWire.empty())) {
        const Clock::time_point now = Clock::now();
        while (!onTheWire.empty() && onTheWire.front().deliverAt <= now) {
            if (!SendAll(to, onTheWire.front().bytes.data(), onTheWire.front().bytes.size()))
                return;
            onTheWire.pop_front();
        }
        // Wait for the link to be free, the next delivery, or data: at most 5 ms a step.
        Clock::time_point until = now + std::chrono::milliseconds(5);
        if (!onTheWire.empty()) until = std::min(until, onTheWire.front().deliverAt);
        if (open && now >= linkFree) {
            pollfd readable{from, POLLIN, 0};
            const int timeout = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
            if (::poll(&readable, 1, std::max(timeout, 0)) > 0) {
                const ssize_t received = ::recv(from, buffer.data(), buffer.size(), 0);
                if (received <= 0) {
                    open = false;
                    continue;
                }
                const auto onWire = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(received) / bytesPerSecond_));
                linkFree = std::max(linkFree, Clock::now()) + onWire;
                onTheWire.push_back(
                    {linkFree + delay,
                     std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + received)});
            }
        } else {
            std::this_thread::sleep_until(std::min(until, open ? linkFree : until));
        }
    }
    ::shutdown(to, SHUT_WR);
}

}  // namespace tessmirel::bench
