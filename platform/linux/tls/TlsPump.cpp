#include "platform/linux/tls/TlsPump.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tessmirel::platform {

namespace {

// The largest TLS record's plaintext: one record in, one record out per step.
constexpr std::size_t kChunk = 16384;
// How long the pump goes on sending what the connection wrote before it closed its end, to a
// viewer that takes nothing: the connection has given up on it already.
constexpr int kFlushMilliseconds = 5000;

bool Again(long result) { return result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED; }

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

TlsPump::TlsPump(gnutls_session_t session, Socket tcp)
    : session_(session),
      tcp_(std::move(tcp)),
      fromTls_(new unsigned char[kChunk]),
      toTls_(new unsigned char[kChunk]) {}

TlsPump::~TlsPump() {
    Shutdown();
    if (thread_.joinable()) thread_.join();
    if (wakeDescriptor_ >= 0) close(wakeDescriptor_);
    gnutls_deinit(session_);
}

std::optional<Socket> TlsPump::Start(std::string& error) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("no socket pair: ") + std::strerror(errno);
        return std::nullopt;
    }
    local_ = Socket(pair[0]);
    Socket theirs(pair[1]);
    wakeDescriptor_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeDescriptor_ < 0 || !local_.SetNonBlocking(true) || !tcp_.SetNonBlocking(true)) {
        error = std::string("cannot set up the pump: ") + std::strerror(errno);
        return std::nullopt;
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        error = "no thread for the pump";
        return std::nullopt;
    }
    return theirs;
}

void TlsPump::Shutdown() {
    stopping_.store(true);
    if (wakeDescriptor_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = write(wakeDescriptor_, &one, sizeof one);
    }
}

void TlsPump::Run() {
    bool tcpDone = false;    // the viewer's side has ended: nothing more comes from it
    bool localDone = false;  // the connection's side has ended: nothing more comes from it
    std::chrono::steady_clock::time_point flushDeadline{};
    while (!stopping_.load()) {
        bool fromTlsEmpty = fromTlsStart_ == fromTlsEnd_;
        if (tcpDone && fromTlsEmpty) break;
        if (localDone && toTlsLength_ == 0) break;
        bool tlsHasMore = !tcpDone && fromTlsEmpty && gnutls_record_check_pending(session_) > 0;

        short tcpEvents = static_cast<short>((!tcpDone && fromTlsEmpty ? POLLIN : 0) | (toTlsLength_ > 0 ? POLLOUT : 0));
        short localEvents = static_cast<short>((!localDone && toTlsLength_ == 0 ? POLLIN : 0) | (!fromTlsEmpty ? POLLOUT : 0));
        // A side that has ended is left out, so that its hang-up does not wake every poll.
        pollfd descriptors[3] = {{tcpDone ? -1 : tcp_.Descriptor(), tcpEvents, 0},
                                 {localDone ? -1 : local_.Descriptor(), localEvents, 0},
                                 {wakeDescriptor_, POLLIN, 0}};
        int timeout = -1;
        if (tlsHasMore) {
            timeout = 0;
        } else if (localDone) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(flushDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            timeout = static_cast<int>(left.count());
        }
        int ready = poll(descriptors, 3, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (descriptors[2].revents != 0) break;

        short tcpSeen = descriptors[0].revents;
        short localSeen = descriptors[1].revents;
        if (fromTlsEmpty && !tcpDone && (tlsHasMore || (tcpSeen & (POLLIN | POLLHUP | POLLERR)) != 0)) {
            ssize_t got = gnutls_record_recv(session_, fromTls_.get(), kChunk);
            if (got > 0) {
                fromTlsStart_ = 0;
                fromTlsEnd_ = static_cast<std::size_t>(got);
            } else if (got == 0 || (!Again(got) && gnutls_error_is_fatal(static_cast<int>(got)))) {
                tcpDone = true;
            }
        } else if ((tcpSeen & (POLLHUP | POLLERR)) != 0 && toTlsLength_ == 0) {
            tcpDone = true;
        }
        if (fromTlsStart_ != fromTlsEnd_) {
            ssize_t put = send(local_.Descriptor(), fromTls_.get() + fromTlsStart_, fromTlsEnd_ - fromTlsStart_,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0) fromTlsStart_ += static_cast<std::size_t>(put);
            else if (put < 0 && !WouldBlock()) break;
        }
        if (toTlsLength_ == 0 && !localDone && (localSeen & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ssize_t got = recv(local_.Descriptor(), toTls_.get(), kChunk, MSG_DONTWAIT);
            if (got > 0) toTlsLength_ = static_cast<std::size_t>(got);
            else if (got == 0 || !WouldBlock()) localDone = true;
        } else if (!localDone && (localSeen & (POLLHUP | POLLERR)) != 0) {
            localDone = true;
        }
        if (localDone && flushDeadline == std::chrono::steady_clock::time_point{}) {
            flushDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushMilliseconds);
        }
        if (toTlsLength_ > 0) {
            ssize_t sent = gnutls_record_send(session_, toTls_.get(), toTlsLength_);
            if (sent > 0) {
                std::size_t taken = static_cast<std::size_t>(sent);
                std::memmove(toTls_.get(), toTls_.get() + taken, toTlsLength_ - taken);
                toTlsLength_ -= taken;
            } else if (!Again(sent)) {
                break;
            }
        }
    }
    // Tells the viewer the session ended on purpose where its socket still takes it; a viewer
    // that takes nothing gets no more waiting than this one non-blocking try.
    gnutls_bye(session_, GNUTLS_SHUT_WR);
    tcp_.ShutdownBoth();
    local_.ShutdownBoth();
    finished_.store(true);
}

}  // namespace tessmirel::platform
