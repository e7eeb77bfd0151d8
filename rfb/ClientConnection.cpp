#include "rfb/ClientConnection.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "encode/EncodeRectangle.h"
#include "rfb/HandshakeDecoder.h"
#include "rfb/PointerInjection.h"

namespace tessmirel {

namespace {

constexpr int kReaderWaitMilliseconds = 5000;
constexpr int kWritableWaitMilliseconds = 5000;
constexpr std::size_t kSkipBufferSize = 4096;
// The first updates go out whether or not the screen changed, so a viewer always gets a picture.
constexpr std::int32_t kUnconditionalUpdates = 6;

}  // namespace

ClientConnection::ClientConnection(std::uint8_t encodingNumber, std::int32_t security,
                                   std::string passwordText, std::string name,
                                   std::shared_ptr<FrameBuffer> source,
                                   const ConnectionServices& connectionServices)
    : services(connectionServices),
      encoding(encodingNumber),
      frameBuffer(std::move(source)),
      securityType(security),
      password(std::move(passwordText)),
      desktopName(std::move(name)) {
    if (services.platform.input) keyInjector.emplace(*services.platform.input, services.inputLock);
}

ClientConnection::~ClientConnection() {
    EndReaderThread();
    // The password copy is wiped before its memory goes back to the allocator.
    std::fill(password.begin(), password.end(), '\0');
}

void ClientConnection::Close() {
    alive.store(false);
    if (socketOpen_.exchange(false)) {
        socket.SetNonBlocking(true);
        socket.ShutdownBoth();
    }
    {
        std::lock_guard<std::mutex> hold(mailboxLock_);
        senderStop_ = true;
    }
    mailboxSignal_.notify_all();
}

void ClientConnection::AdoptStartSocket(platform::Socket newSocket) {
    socket = std::move(newSocket);
    socketNumber_ = socket.Serial();
    socketOpen_.store(socket.IsValid());
    if (peerAddress_.empty()) peerAddress_ = socket.PeerAddressText();
}

long ClientConnection::SendBytes(const void* data, std::size_t length) {
    if (!socketOpen_.load()) {
        Close();
        return 0;
    }
    long sent = socket.Send(data, length);
    if (sent == -1) Close();
    return sent;
}

bool ClientConnection::SendAll(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t sent = 0;
    while (sent < length) {
        long result = SendBytes(bytes + sent, length - sent);
        if (result <= 0) {
            Close();
            return false;
        }
        sent += static_cast<std::size_t>(result);
    }
    return true;
}

ClientConnection::SendEnd ClientConnection::SendWhole(std::span<const std::uint8_t> head,
                                                      std::span<const std::uint8_t> body,
                                                      bool reportWaits,
                                                      const std::function<void()>& afterHead) {
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds limit = services.sendNoProgressLimit;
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
        if (!socketOpen_.load()) {
            Close();
            return SendEnd::SendFailed;
        }
        long result = 0;
        if (headSent < head.size()) {
            result = socket.SendAvailable(head.data() + headSent, head.size() - headSent,
                                          body.data() + bodySent, body.size() - bodySent);
        } else {
            result = socket.SendAvailable(body.data() + bodySent, body.size() - bodySent);
        }
        if (result < 0) {
            Close();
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
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
            if (waited >= limit) {
                services.log.Write(FormatLogLine(
                    "#42: viewer took no data for %lld ms, connection closed\n",
                    static_cast<long long>(limit.count())));
                Close();
                return SendEnd::Stalled;
            }
            const auto step = std::min<std::chrono::milliseconds::rep>(kWritableWaitMilliseconds,
                                                                       (limit - waited).count());
            const platform::Socket::Wait wait = socket.WaitWritable(static_cast<int>(step));
            if (wait == platform::Socket::Wait::Failed) {
                Close();
                return SendEnd::WaitFailed;
            }
            if (wait == platform::Socket::Wait::Ready) break;
            if (reportWaits && step == kWritableWaitMilliseconds) services.log.Write("#41: time limit expired\n");
        }
    }
    return SendEnd::Sent;
}

std::size_t ClientConnection::PartsSize(UpdateParts parts) {
    std::size_t size = 0;
    for (const auto& part : parts) size += part.size();
    return size;
}

ClientConnection::SendEnd ClientConnection::SendUpdateParts(std::span<const std::uint8_t> head,
                                                            UpdateParts parts, bool reportWaits,
                                                            const std::function<void()>& afterHead) {
    // The head goes with the first part; the no-progress limit holds for each send on its own,
    // and a part only starts once the one before it went out whole.
    const std::span<const std::uint8_t> first = parts.empty() ? std::span<const std::uint8_t>{} : parts[0];
    SendEnd end = SendWhole(head, first, reportWaits, afterHead);
    for (std::size_t i = 1; i < parts.size() && end == SendEnd::Sent; ++i)
        end = SendWhole({}, parts[i], reportWaits);
    return end;
}

long ClientConnection::ReceiveExact(void* buffer, std::size_t length) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t received = 0;
    while (received < length) {
        long result = socketOpen_.load() ? socket.Receive(bytes + received, length - received) : -1;
        if (result <= 0) {
            services.log.Write("#VNC <- Receive Socket Shutdown\n");
            Close();
            return static_cast<long>(received);
        }
        received += static_cast<std::size_t>(result);
    }
    return static_cast<long>(received);
}

bool ClientConnection::ReadU8(std::uint8_t& value) { return ReceiveExact(&value, 1) == 1; }

bool ClientConnection::ReadU32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (ReceiveExact(bytes, 4) != 4) return false;
    value = (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
            (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
    return true;
}

bool ClientConnection::SendU8(std::uint8_t value) { return SendBytes(&value, 1) == 1; }

bool ClientConnection::SendU32(std::uint32_t value) {
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                             static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return SendBytes(bytes, 4) == 4;
}

bool ClientConnection::Skip(std::uint64_t length) {
    std::array<std::uint8_t, kSkipBufferSize> buffer;
    while (length > 0) {
        std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        if (ReceiveExact(buffer.data(), piece) != static_cast<long>(piece)) return false;
        length -= piece;
    }
    return true;
}

bool ClientConnection::RefuseSecurity(const std::string& reason) {
    SendU32(0);
    SendU32(static_cast<std::uint32_t>(reason.size()));
    SendAll(reason.data(), reason.size());
    Close();
    return false;
}

bool ClientConnection::SendSecurity() {
    AuthenticationThrottle* throttle = peerAddress_.empty() ? nullptr : services.throttle;
    // Held until the answer is judged; leaving this function early ends it as abandoned.
    std::optional<AuthenticationThrottle::Attempt> attempt;
    if (securityType == 2 && throttle != nullptr) {
        attempt = throttle->Begin(peerAddress_);
        if (!attempt) return RefuseSecurity("Too many security failures");
    }
    if (!SendU32(static_cast<std::uint32_t>(securityType))) return false;
    if (securityType != 2) return true;

    std::uint8_t challenge[16];
    // A challenge that could be predicted would let anyone replay a recorded response.
    if (!services.platform.random || !services.platform.random->Fill(challenge, sizeof challenge)) {
        Close();
        return false;
    }
    if (SendBytes(challenge, sizeof challenge) != static_cast<long>(sizeof challenge)) return false;

    // The response is received whole: TCP may deliver it in more than one segment.
    std::uint8_t response[16];
    const long received = std::max(0L, ReceiveExact(response, sizeof response));
    const bool complete = received == static_cast<long>(sizeof response);
    bool accepted = SecurityResponseAccepted(
        std::span<const std::uint8_t>(response, static_cast<std::size_t>(received)),
        std::span<const std::uint8_t, kChallengeLength>(challenge), password, services.cipher);
    std::memset(challenge, 0, sizeof challenge);
    std::memset(response, 0, sizeof response);
    // Only an answer counts: a viewer that leaves before answering has guessed nothing.
    if (attempt && complete) {
        if (accepted) {
            attempt->Succeeded();
        } else {
            attempt->Failed();
        }
    }
    SendU32(accepted ? 0 : 1);
    return accepted;
}

bool ClientConnection::ReadClientInit(bool exactReceive) {
    std::uint8_t flag = 0;
    if (exactReceive) {
        if (!ReadU8(flag)) return false;
    } else {
        if (!socketOpen_.load() || socket.Receive(&flag, 1) != 1) return false;
    }
    shared = ClientInitShared(flag);
    return true;
}

bool ClientConnection::SendServerInit() {
    std::uint8_t header[24] = {};
    auto width = static_cast<std::uint16_t>(frameBuffer->width);
    auto height = static_cast<std::uint16_t>(frameBuffer->height);
    header[0] = static_cast<std::uint8_t>(width >> 8);
    header[1] = static_cast<std::uint8_t>(width);
    header[2] = static_cast<std::uint8_t>(height >> 8);
    header[3] = static_cast<std::uint8_t>(height);
    std::array<std::uint8_t, 16> format = pixelFormat.ToWire();
    std::memcpy(header + 4, format.data(), format.size());
    auto nameLength = static_cast<std::uint32_t>(desktopName.size());
    header[20] = static_cast<std::uint8_t>(nameLength >> 24);
    header[21] = static_cast<std::uint8_t>(nameLength >> 16);
    header[22] = static_cast<std::uint8_t>(nameLength >> 8);
    header[23] = static_cast<std::uint8_t>(nameLength);
    if (SendBytes(header, sizeof header) != static_cast<long>(sizeof header)) return false;
    if (desktopName.empty()) return true;
    return SendAll(desktopName.data(), desktopName.size());
}

bool ClientConnection::StartReaderThread() {
    try {
        readerThread = std::thread([this] { ReaderLoop(); });
    } catch (const std::system_error&) {
        services.log.Write("Failed to start Client Thread!\n");
        Close();
        return false;
    }
    services.log.Write("Started Client Thread!\n");
    return true;
}

void ClientConnection::EndReaderThread() {
    Close();
    if (readerThread.joinable()) readerThread.join();
    if (senderThread_.joinable()) senderThread_.join();
}

int ClientConnection::SendUpdate(UpdatePass& pass) {
    if (!IsAlive()) return 0;
    const UpdateFormat format = UpdateFormat::Of(pixelFormat, EncodingForActiveFormat());
    if (updateMode == UpdateMode::Requested) return SendRequestedUpdate(pass, format);
    // A viewer that waits keeps its buffers: they are sized once, not per update.
    pass.Keep(frameBuffer, format);
    if (!UpdatesEnabled() || SenderBusy()) return 0;
    const std::uint64_t generation = pass.Capture(*frameBuffer);
    if (generation == lastGeneration_ && updatesSent_.load() >= kUnconditionalUpdates) return 0;
    if (!SocketOpen()) {
        Close();
        return 0;
    }
    UpdateLease update = pass.Update(frameBuffer, format);
    if (!update) return 0;
    const int size = static_cast<int>(update->Package().size());
    if (!Post(Outgoing{std::move(update), {}})) return 0;
    lastGeneration_ = generation;
    return size;
}

int ClientConnection::SendRequestedUpdate(UpdatePass& pass, const UpdateFormat& format) {
    if (!UpdatesEnabled() || SenderBusy()) return 0;
    const PendingRequests requests = updateRequests.Take();
    if (!requests.Any()) return 0;
    if (!SocketOpen()) {
        Close();
        return 0;
    }
    Outgoing update;
    if (!requestedUpdate_.Build(pass, frameBuffer, requests, format, update.requested)) {
        updateRequests.PutBack(requests);
        return 0;
    }
    const int size = static_cast<int>(update.requested.PackageSize());
    if (!Post(std::move(update))) return 0;
    return size;
}

int ClientConnection::SendUpdate() {
    if (!UpdatesEnabled()) return 0;
    UpdateCache own;
    int size = 0;
    {
        UpdatePass pass(own);
        size = SendUpdate(pass);
    }
    WaitForSender();
    return size;
}

bool ClientConnection::Post(Outgoing update) {
    // Only the thread that serves the connection posts, so only it starts the sender; the
    // thread is made outside mailboxLock_.
    if (!senderStarted_) {
        try {
            senderThread_ = std::thread([this] { SenderLoop(); });
        } catch (const std::system_error&) {
            services.log.Write("#43: Failed to start update sender!\n");
            Close();
            return false;
        }
        senderStarted_ = true;
    }
    {
        std::lock_guard<std::mutex> hold(mailboxLock_);
        if (senderStop_) return false;
        mailbox_ = std::move(update);
        sending_ = true;
    }
    mailboxSignal_.notify_all();
    return true;
}

bool ClientConnection::SenderBusy() {
    std::lock_guard<std::mutex> hold(mailboxLock_);
    return sending_;
}

void ClientConnection::WaitForSender() {
    std::unique_lock<std::mutex> hold(mailboxLock_);
    mailboxSignal_.wait(hold, [this] { return !sending_ || senderStop_; });
}

bool ClientConnection::Transmit(const Outgoing& update) {
    senderParts_.clear();
    if (update.shared) {
        senderParts_.push_back(update.shared->Package());
        return TransmitUpdate(update.shared->Header(), senderParts_);
    }
    const auto count = static_cast<std::uint16_t>(update.requested.rectangles.size());
    const std::array<std::uint8_t, 4> head = {0, 0, static_cast<std::uint8_t>(count >> 8),
                                              static_cast<std::uint8_t>(count)};
    for (const auto& rectangle : update.requested.rectangles) senderParts_.emplace_back(*rectangle);
    return TransmitUpdate(head, senderParts_);
}

void ClientConnection::SenderLoop() {
    for (;;) {
        Outgoing update;
        {
            std::unique_lock<std::mutex> hold(mailboxLock_);
            mailboxSignal_.wait(hold, [this] { return static_cast<bool>(mailbox_) || senderStop_; });
            if (senderStop_) return;
            update = std::move(mailbox_);
            mailbox_ = Outgoing{};
        }
        bool sent = false;
        {
            std::lock_guard<std::mutex> hold(sendLock);
            if (IsAlive()) sent = Transmit(update);
        }
        if (sent) updatesSent_.fetch_add(1);
        // Given back before the update thread can see the sender free, so the buffer is free too.
        update.shared.Release();
        update.requested.rectangles.clear();
        {
            std::lock_guard<std::mutex> hold(mailboxLock_);
            sending_ = false;
        }
        mailboxSignal_.notify_all();
    }
}

void ClientConnection::ReaderLoop() {
    while (alive.load()) {
        platform::Socket::Wait wait = socket.WaitReadable(kReaderWaitMilliseconds);
        if (wait == platform::Socket::Wait::Failed) {
            Close();
            return;
        }
        if (wait == platform::Socket::Wait::Ready) {
            std::uint8_t messageType = 0;
            HandleMessage(messageType);
        }
    }
}

void ClientConnection::SetUpdatesEnabled(bool enabled) {
    std::lock_guard<std::mutex> hold(formatLock);
    updatesEnabled.store(enabled);
}

std::uint8_t ClientConnection::UpdateEncoding() const {
    if (preferHextileWhenListed_ && viewerListsHextile.load()) return kEncodingHextile;
    if (viewerEncodingsKnown.load() && !viewerListsConfiguredEncoding.load()) return kEncodingRaw;
    return encoding;
}

std::uint8_t ClientConnection::EncodingForActiveFormat() const {
    std::uint8_t chosen = UpdateEncoding();
    int bytesPerPixel = pixelFormat.bitsPerPixel / 8;
    if (chosen == kEncodingHextile && bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4)
        return kEncodingRaw;
    if (chosen != kEncodingHextile) return kEncodingRaw;
    return chosen;
}

}  // namespace tessmirel
