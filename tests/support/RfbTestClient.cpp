#include "tests/support/RfbTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tessmirel::test {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMilliseconds(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

RfbTestClient::~RfbTestClient() { Close(); }

bool RfbTestClient::Connect(std::uint16_t port, int timeoutMilliseconds) {
    Close();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    // The server may not listen yet: try again until the deadline.
    for (;;) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(port);
        if (::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            int noDelay = 1;
            setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            return true;
        }
        Close();
        if (RemainingMilliseconds(deadline) == 0) return false;
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20);
    }
}

bool RfbTestClient::ConnectFrom(const char* source, std::uint16_t port) {
    Close();
    descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor_ < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in remote = Loopback(port);
    return ::bind(descriptor_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
           ::connect(descriptor_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
}

void RfbTestClient::Adopt(int descriptor) {
    Close();
    descriptor_ = descriptor;
}

bool RfbTestClient::Send(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t sent = 0;
    while (sent < length) {
        ssize_t result = ::send(descriptor_, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return false;
        sent += static_cast<std::size_t>(result);
    }
    return true;
}

bool RfbTestClient::ReadExact(void* buffer, std::size_t length, int timeoutMilliseconds) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::size_t received = 0;
    while (received < length) {
        pollfd entry{descriptor_, POLLIN, 0};
        int ready = poll(&entry, 1, RemainingMilliseconds(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t result = ::recv(descriptor_, bytes + received, length - received, 0);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return false;
        received += static_cast<std::size_t>(result);
    }
    return true;
}

std::vector<std::uint8_t> RfbTestClient::Read(std::size_t length, int timeoutMilliseconds) {
    std::vector<std::uint8_t> bytes(length);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::size_t received = 0;
    while (received < length) {
        pollfd entry{descriptor_, POLLIN, 0};
        int ready = poll(&entry, 1, RemainingMilliseconds(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t result = ::recv(descriptor_, bytes.data() + received, length - received, 0);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) break;
        received += static_cast<std::size_t>(result);
    }
    bytes.resize(received);
    return bytes;
}

std::uint32_t RfbTestClient::ReadU32(int timeoutMilliseconds) {
    std::uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (!ReadExact(bytes, 4, timeoutMilliseconds)) return 0xDEADBEEF;
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

bool RfbTestClient::WaitForClose(int timeoutMilliseconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::uint8_t scratch[4096];
    for (;;) {
        pollfd entry{descriptor_, POLLIN, 0};
        int ready = poll(&entry, 1, RemainingMilliseconds(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t result = ::recv(descriptor_, scratch, sizeof scratch, 0);
        if (result <= 0) return true;
    }
}

bool RfbTestClient::SilentFor(int milliseconds) {
    pollfd entry{descriptor_, POLLIN, 0};
    return poll(&entry, 1, milliseconds) == 0;
}

void RfbTestClient::ShutdownWrite() {
    if (descriptor_ >= 0) ::shutdown(descriptor_, SHUT_WR);
}

void RfbTestClient::Close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

bool RfbTestClient::HandshakeNone(const std::string& version, std::vector<std::uint8_t>* serverInit) {
    std::vector<std::uint8_t> serverVersion = Read(12);
    if (serverVersion.size() != 12) return false;
    if (!Send(version)) return false;
    if (version == "RFB 003.008\n") {
        // The list, the viewer's choice of None and the security result.
        if (Read(2) != std::vector<std::uint8_t>{1, 1}) return false;
        const std::uint8_t none = 1;
        if (!Send(&none, 1) || ReadU32() != 0) return false;
    } else if (ReadU32() != 1) {
        return false;
    }
    std::uint8_t shared = 1;
    if (!Send(&shared, 1)) return false;
    std::vector<std::uint8_t> header = Read(24);
    if (header.size() != 24) return false;
    std::uint32_t nameLength = (std::uint32_t{header[20]} << 24) | (std::uint32_t{header[21]} << 16) |
                               (std::uint32_t{header[22]} << 8) | header[23];
    std::vector<std::uint8_t> name = Read(nameLength);
    if (name.size() != nameLength) return false;
    if (serverInit != nullptr) {
        *serverInit = header;
        serverInit->insert(serverInit->end(), name.begin(), name.end());
    }
    return true;
}

bool RfbTestClient::SendSetEncodings(const std::vector<std::int32_t>& encodings) {
    std::vector<std::uint8_t> message = {2, 0, static_cast<std::uint8_t>(encodings.size() >> 8),
                                         static_cast<std::uint8_t>(encodings.size())};
    for (std::int32_t number : encodings) {
        const auto value = static_cast<std::uint32_t>(number);
        for (int shift = 24; shift >= 0; shift -= 8) message.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return Send(message);
}

bool RfbTestClient::SendSetPixelFormat(std::uint8_t bitsPerPixel, std::uint8_t depth,
                                       std::uint8_t bigEndian, std::uint16_t redMax,
                                       std::uint16_t greenMax, std::uint16_t blueMax,
                                       std::uint8_t redShift, std::uint8_t greenShift,
                                       std::uint8_t blueShift) {
    std::uint8_t message[20] = {0,
                                0,
                                0,
                                0,
                                bitsPerPixel,
                                depth,
                                bigEndian,
                                1,
                                static_cast<std::uint8_t>(redMax >> 8),
                                static_cast<std::uint8_t>(redMax),
                                static_cast<std::uint8_t>(greenMax >> 8),
                                static_cast<std::uint8_t>(greenMax),
                                static_cast<std::uint8_t>(blueMax >> 8),
                                static_cast<std::uint8_t>(blueMax),
                                redShift,
                                greenShift,
                                blueShift,
                                0,
                                0,
                                0};
    return Send(message, sizeof message);
}

bool RfbTestClient::SendUpdateRequest(bool incremental, std::uint16_t width, std::uint16_t height) {
    return SendUpdateRequest(incremental, 0, 0, width, height);
}

bool RfbTestClient::SendUpdateRequest(bool incremental, std::uint16_t x, std::uint16_t y,
                                      std::uint16_t width, std::uint16_t height) {
    std::uint8_t message[10] = {3,
                                static_cast<std::uint8_t>(incremental ? 1 : 0),
                                static_cast<std::uint8_t>(x >> 8),
                                static_cast<std::uint8_t>(x),
                                static_cast<std::uint8_t>(y >> 8),
                                static_cast<std::uint8_t>(y),
                                static_cast<std::uint8_t>(width >> 8),
                                static_cast<std::uint8_t>(width),
                                static_cast<std::uint8_t>(height >> 8),
                                static_cast<std::uint8_t>(height)};
    return Send(message, sizeof message);
}

TestListener::TestListener() {
    descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(descriptor_, 8);
    socklen_t size = sizeof address;
    getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
}

TestListener::~TestListener() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

int TestListener::Accept(int timeoutMilliseconds) {
    pollfd entry{descriptor_, POLLIN, 0};
    if (poll(&entry, 1, timeoutMilliseconds) <= 0) return -1;
    return ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
}

std::uint16_t FreePort() {
    int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(descriptor);
    return ntohs(address.sin_port);
}

}  // namespace tessmirel::test
