#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tessmirel::platform {

namespace {

sockaddr_in MakeAddress(std::uint32_t ipv4, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipv4);
    return address;
}

Socket::Wait WaitFor(int descriptor, short events, int timeoutMilliseconds) {
    pollfd entry{descriptor, events, 0};
    for (;;) {
        int result = poll(&entry, 1, timeoutMilliseconds);
        if (result > 0) {
            if (entry.revents & POLLNVAL) return Socket::Wait::Failed;
            return Socket::Wait::Ready;  // errors and hang-ups surface at the next call
        }
        if (result == 0) return Socket::Wait::TimedOut;
        if (errno != EINTR) return Socket::Wait::Failed;
    }
}

std::atomic<int> nextSerial{1};

}  // namespace

Socket::Socket(int descriptor) : descriptor_(descriptor) {
    if (descriptor_ >= 0) serial_ = nextSerial.fetch_add(1);
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Release();
        descriptor_ = other.descriptor_;
        serial_ = other.serial_;
        other.descriptor_ = -1;
        other.serial_ = -1;
    }
    return *this;
}

Socket Socket::CreateTcp() { return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

Socket Socket::CreateTcpFor(const IpAddress& address) {
    int family = address.family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
    return Socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

long Socket::Send(const void* data, std::size_t length) {
    if (descriptor_ < 0) return -1;
    for (;;) {
        ssize_t sent = ::send(descriptor_, data, length, MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<long>(sent);
        if (errno != EINTR) return -1;
    }
}

long Socket::SendAvailable(const void* data, std::size_t length, const void* more,
                           std::size_t moreLength) {
    if (descriptor_ < 0) return -1;
    iovec pieces[2] = {{const_cast<void*>(data), length}, {const_cast<void*>(more), moreLength}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = moreLength > 0 ? 2 : 1;
    for (;;) {
        ssize_t sent = ::sendmsg(descriptor_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<long>(sent);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return -1;
    }
}

long Socket::Receive(void* buffer, std::size_t length) {
    if (descriptor_ < 0) return -1;
    for (;;) {
        ssize_t received = ::recv(descriptor_, buffer, length, 0);
        if (received >= 0) return static_cast<long>(received);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A socket switched to non-blocking by a close on another thread: the close has
            // happened, so this receive reports the end.
            return -1;
        }
        if (errno != EINTR) return -1;
    }
}

Socket::Wait Socket::WaitReadable(int timeoutMilliseconds) {
    if (descriptor_ < 0) return Wait::Failed;
    return WaitFor(descriptor_, POLLIN, timeoutMilliseconds);
}

Socket::Wait Socket::WaitWritable(int timeoutMilliseconds) {
    if (descriptor_ < 0) return Wait::Failed;
    return WaitFor(descriptor_, POLLOUT, timeoutMilliseconds);
}

bool Socket::SetNonBlocking(bool on) {
    if (descriptor_ < 0) return false;
    int flags = fcntl(descriptor_, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(descriptor_, F_SETFL, flags) == 0;
}

long Socket::UnsentBytes() const {
    if (descriptor_ < 0) return -1;
    int unsent = 0;
    if (ioctl(descriptor_, SIOCOUTQNSD, &unsent) != 0) return -1;
    return unsent;
}

void Socket::ShutdownBoth() {
    if (descriptor_ >= 0) ::shutdown(descriptor_, SHUT_RDWR);
}

void Socket::Release() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

bool Socket::Bind(std::uint32_t ipv4, std::uint16_t port) {
    if (descriptor_ < 0) return false;
    int reuse = 1;
    setsockopt(descriptor_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address = MakeAddress(ipv4, port);
    return ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool Socket::Bind(const IpAddress& address, std::uint16_t port) {
    if (descriptor_ < 0) return false;
    int reuse = 1;
    setsockopt(descriptor_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (address.family == IpAddress::Family::V4) {
        std::uint32_t ipv4 = 0;
        std::memcpy(&ipv4, address.bytes.data(), sizeof ipv4);
        return Bind(ntohl(ipv4), port);
    }
    int v6Only = address.IsUnspecified() ? 0 : 1;
    setsockopt(descriptor_, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
    sockaddr_in6 bound{};
    bound.sin6_family = AF_INET6;
    bound.sin6_port = htons(port);
    std::memcpy(&bound.sin6_addr, address.bytes.data(), sizeof bound.sin6_addr);
    return ::bind(descriptor_, reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0;
}

bool Socket::Listen(int backlog) { return descriptor_ >= 0 && ::listen(descriptor_, backlog) == 0; }

Socket::AcceptStatus Socket::Accept(Socket& accepted) {
    if (descriptor_ < 0) return AcceptStatus::Failed;
    int descriptor = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor >= 0) {
        int noDelay = 1;
        setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        accepted = Socket(descriptor);
        return AcceptStatus::Accepted;
    }
    switch (errno) {
        case EINTR:
        case EAGAIN:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case ETIMEDOUT:
            return AcceptStatus::Transient;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Descriptors or buffers will come back as other viewers leave; give them a moment
            // rather than spinning on a listening socket that stays readable.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return AcceptStatus::Transient;
        default:
            return AcceptStatus::Failed;
    }
}

bool Socket::Connect(std::uint32_t ipv4, std::uint16_t port, const std::function<bool()>& keepWaiting) {
    constexpr int kStepMilliseconds = 200;
    if (descriptor_ < 0 || !SetNonBlocking(true)) return false;
    sockaddr_in address = MakeAddress(ipv4, port);
    bool connected = ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
        // The connection is made in the background; its outcome is in SO_ERROR once writable.
        Wait wait = Wait::TimedOut;
        while (wait == Wait::TimedOut) {
            if (keepWaiting && !keepWaiting()) break;
            wait = WaitFor(descriptor_, POLLOUT, keepWaiting ? kStepMilliseconds : -1);
        }
        int error = 0;
        socklen_t size = sizeof error;
        connected = wait == Wait::Ready &&
                    getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (!connected || !SetNonBlocking(false)) return false;
    int noDelay = 1;
    setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return true;
}

std::uint16_t Socket::LocalPort() const {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (descriptor_ < 0 || getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

std::string Socket::PeerAddressText() const { return PeerAddressTextOf(descriptor_); }

std::string PeerAddressTextOf(int descriptor) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (descriptor < 0 || getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
        if (inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text) == nullptr) return {};
        return text;
    }
    if (address.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
        // An IPv4 peer on a dual-stack socket is named as IPv4, so that one peer has one text.
        if (IN6_IS_ADDR_V4MAPPED(&ipv6.sin6_addr)) {
            if (inet_ntop(AF_INET, ipv6.sin6_addr.s6_addr + 12, text, sizeof text) == nullptr) return {};
            return text;
        }
        if (inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text) == nullptr) return {};
        return text;
    }
    return {};
}

void ShutdownDescriptor(int descriptor) {
    if (descriptor >= 0) ::shutdown(descriptor, SHUT_RDWR);
}

std::optional<std::uint32_t> ParseIPv4(std::string_view text) {
    std::string terminated(text);
    in_addr address{};
    if (terminated.size() != std::strlen(terminated.c_str())) return std::nullopt;
    if (inet_aton(terminated.c_str(), &address) == 0) return std::nullopt;
    return ntohl(address.s_addr);
}

std::optional<std::string> HostName() {
    char name[1024];
    if (gethostname(name, sizeof name) != 0) return std::nullopt;
    name[sizeof name - 1] = '\0';
    return std::string(name);
}

std::optional<std::vector<std::array<std::uint8_t, 4>>> LookUpHostAddresses(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0 || results == nullptr)
        return std::nullopt;
    std::vector<std::array<std::uint8_t, 4>> addresses;
    for (addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
        auto* address = reinterpret_cast<sockaddr_in*>(entry->ai_addr);
        std::array<std::uint8_t, 4> bytes{};
        std::memcpy(bytes.data(), &address->sin_addr.s_addr, 4);
        bool seen = false;
        for (const auto& known : addresses) seen = seen || known == bytes;
        if (!seen) addresses.push_back(bytes);
    }
    freeaddrinfo(results);
    if (addresses.empty()) return std::nullopt;
    return addresses;
}

}  // namespace tessmirel::platform
