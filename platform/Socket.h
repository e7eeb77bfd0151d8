#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IpAddress.h"

namespace tessmirel::platform {

// A TCP socket descriptor, owned: the descriptor is released when the object is destroyed or
// Release() is called, never earlier. ShutdownBoth() is how another thread "closes" a socket:
// it wakes every wait and receive on it while the descriptor stays reserved, so a new viewer
// can never be handed the same number while a thread still uses this one.
class Socket {
public:
    enum class Wait { Ready, TimedOut, Failed };
    enum class AcceptStatus { Accepted, Transient, Failed };

    Socket() = default;
    explicit Socket(int descriptor);
    ~Socket() { Release(); }
    Socket(Socket&& other) noexcept : descriptor_(other.descriptor_), serial_(other.serial_) {
        other.descriptor_ = -1;
        other.serial_ = -1;
    }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // An IPv4 stream socket; invalid when none can be created.
    static Socket CreateTcp();
    // A stream socket of the address's family, for a listener bound to that address.
    static Socket CreateTcpFor(const IpAddress& address);

    bool IsValid() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    // A number that names this socket for the life of the process. Descriptors are reused as
    // soon as they are released, so they cannot tell one viewer's socket from a later one's.
    int Serial() const { return serial_; }

    // One send call (never raises SIGPIPE): bytes sent, or -1.
    long Send(const void* data, std::size_t length);
    // One send call that takes what the socket takes at once, without waiting, from `data` and
    // then `more` as one stream (never raises SIGPIPE): bytes sent, 0 when the socket takes
    // nothing now, -1 on failure. The socket stays in its blocking mode for everything else.
    long SendAvailable(const void* data, std::size_t length, const void* more = nullptr,
                       std::size_t moreLength = 0);
    // One receive call: bytes received, 0 when the peer closed its side, -1 on failure.
    long Receive(void* buffer, std::size_t length);
    Wait WaitReadable(int timeoutMilliseconds);
    Wait WaitWritable(int timeoutMilliseconds);

    bool SetNonBlocking(bool on);
    // Bytes written into the socket that TCP has not yet put on the wire (beyond what is in
    // flight); -1 when the system cannot say.
    long UnsentBytes() const;
    void ShutdownBoth();
    void Release();

    // Binds to ipv4 (host order; 0 is every local address) and port.
    bool Bind(std::uint32_t ipv4, std::uint16_t port);
    // Binds to the address and port. An IPv6 socket bound to :: takes IPv4 viewers as well; one
    // bound to any other IPv6 address takes only its own.
    bool Bind(const IpAddress& address, std::uint16_t port);
    bool Listen(int backlog);
    // Waits for one connection (a non-blocking listener with none waiting: Transient). Transient failures (a peer that reset before it was accepted,
    // an interrupted call, a brief shortage of descriptors or buffers) are reported as such;
    // Failed means the listening socket is finished (shut down or broken).
    AcceptStatus Accept(Socket& accepted);
    // Connect to ipv4 (host order) and port, waiting until the connection is made or refused.
    // While it waits, `keepWaiting` (when given) is asked a few times a second; once it says
    // false the attempt is given up and false returned, so a caller being stopped is not held
    // for the system's connect timeout (minutes, for a host that never answers).
    bool Connect(std::uint32_t ipv4, std::uint16_t port, const std::function<bool()>& keepWaiting = {});

    // The local port the socket is bound to, 0 when unknown.
    std::uint16_t LocalPort() const;
    // The peer's numeric address as text ("192.0.2.7", "2001:db8::1"; an IPv4 peer of an IPv6
    // socket as IPv4); empty when the peer has no IP address (a socket pair) or none is known.
    std::string PeerAddressText() const;

private:
    int descriptor_ = -1;
    int serial_ = -1;
};

// Shuts a descriptor down in both directions without releasing it: wakes every thread that
// waits on it (a pending accept included) while the number stays reserved.
void ShutdownDescriptor(int descriptor);

// Socket::PeerAddressText for a descriptor another owner holds (a socket of the web listener's),
// so that one peer has one text whichever listener it came through.
std::string PeerAddressTextOf(int descriptor);

// Dotted-decimal IPv4 text to a host-order address, with no name lookup. Accepts the forms the
// classic inet_addr accepts; nullopt for anything else.
std::optional<std::uint32_t> ParseIPv4(std::string_view text);

// The machine's host name; nullopt when it cannot be read.
std::optional<std::string> HostName();

// The IPv4 addresses of a host name, in the resolver's order; nullopt when it has none.
std::optional<std::vector<std::array<std::uint8_t, 4>>> LookUpHostAddresses(const std::string& name);

}  // namespace tessmirel::platform
