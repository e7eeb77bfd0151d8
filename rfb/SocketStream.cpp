#include "rfb/SocketStream.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "log/DebugLog.h"
#include "rfb/WireWriter.h"

namespace tessmirel {

namespace {

constexpr int kWritableWaitMilliseconds = 5000;
constexpr std::size_t kSkipBufferSize = 4096;

}  // namespace

void SocketStream::Adopt(platform::Socket socket) {
    socket_ = std::move(socket);
    serial_ = socket_.Serial();
    open_.store(socket_.IsValid());
    peerAddress_ = socket_.PeerAddressText();
}

void SocketStream::Shutdown() {
    if (open_.exchange(false)) {
        socket_.SetNonBlocking(true);
        socket_.ShutdownBoth();
    }
}

void SocketStream::Fail() {
    if (onFailure_) onFailure_();
    Shutdown();
}

long SocketStream::SendBytes(const void* data, std::size_t length) {
    if (!open_.load()) {
        Fail();
        return 0;
    }
    long sent = socket_.Send(data, length);
    if (sent == -1) Fail();
    return sent;
}

bool SocketStream::SendAll(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t sent = 0;
    while (sent < length) {
        long result = SendBytes(bytes + sent, length - sent);
        if (result <= 0) {
            Fail();
            return false;
        }
        sent += static_cast<std::size_t>(result);
    }
    return true;
}

bool SocketStream::SendU32(std::uint32_t value) {
    const std::array<std::uint8_t, 4> bytes = BigEndian32(value);
    return SendBytes(bytes.data(), bytes.size()) == 4;
}

SocketStream::SendEnd SocketStream::SendWhole(std::span<const std::uint8_t> head,
                                              std::span<const std::uint8_t> body, bool reportWaits,
                                              const std::function<void()>& afterHead) {
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds limit = services_.sendNoProgressLimit;
    std::size_t headSent = 0;
    std::size_t bodySent = 0;
    bool headDone = false;
    auto finishHead = [&] {
        if (headDone || headSent < head.size()) return;
        headDone = true;
        if (afterHead) afterHead();
    };
    finishHead();
    Clock::time_point lastProgress = Clock::now();
    while (headSent < head.size() || bodySent < body.size()) {
        if (!open_.load()) {
            Fail();
            return SendEnd::SendFailed;
        }
        long result = 0;
        if (headSent < head.size()) {
            result = socket_.SendAvailable(head.data() + headSent, head.size() - headSent,
                                           body.data() + bodySent, body.size() - bodySent);
        } else {
            result = socket_.SendAvailable(body.data() + bodySent, body.size() - bodySent);
        }
        if (result < 0) {
            Fail();
            return SendEnd::SendFailed;
        }
        if (result > 0) {
            std::size_t count = static_cast<std::size_t>(result);
            const std::size_t toHead = std::min(count, head.size() - headSent);
            headSent += toHead;
            bodySent += count - toHead;
            finishHead();
            lastProgress = Clock::now();
            continue;
        }
        // The socket takes nothing now: wait until it takes more, in steps of 5 seconds, for as
        // long as the no-progress limit allows.
        for (;;) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
            if (waited >= limit) {
                services_.log.Write(
                    FormatLogLine("#42: viewer took no data for %lld ms, connection closed\n",
                                  static_cast<long long>(limit.count())));
                Fail();
                return SendEnd::Stalled;
            }
            const auto step = std::min<std::chrono::milliseconds::rep>(kWritableWaitMilliseconds,
                                                                       (limit - waited).count());
            const platform::Socket::Wait wait = socket_.WaitWritable(static_cast<int>(step));
            if (wait == platform::Socket::Wait::Failed) {
                Fail();
                return SendEnd::WaitFailed;
            }
            if (wait == platform::Socket::Wait::Ready) break;
            if (reportWaits && step == kWritableWaitMilliseconds)
                services_.log.Write("#41: time limit expired\n");
        }
    }
    return SendEnd::Sent;
}

long SocketStream::ReceiveExact(void* buffer, std::size_t length) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t received = 0;
    while (received < length) {
        long result = open_.load() ? socket_.Receive(bytes + received, length - received) : -1;
        if (result <= 0) {
            services_.log.Write("#VNC <- Receive Socket Shutdown\n");
            Fail();
            return static_cast<long>(received);
        }
        received += static_cast<std::size_t>(result);
    }
    return static_cast<long>(received);
}

long SocketStream::ReceiveOnce(void* buffer, std::size_t length) {
    if (!open_.load()) return -1;
    return socket_.Receive(buffer, length);
}

bool SocketStream::ReadU32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (ReceiveExact(bytes, 4) != 4) return false;
    value = (static_cast<std::uint32_t>(bytes[0]) << 24) |
            (static_cast<std::uint32_t>(bytes[1]) << 16) |
            (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
    return true;
}

bool SocketStream::Skip(std::uint64_t length) {
    std::array<std::uint8_t, kSkipBufferSize> buffer;
    while (length > 0) {
        std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        if (ReceiveExact(buffer.data(), piece) != static_cast<long>(piece)) return false;
        length -= piece;
    }
    return true;
}

}  // namespace tessmirel
