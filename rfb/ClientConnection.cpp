#include "rfb/ClientConnection.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "encode/EncodeRectangle.h"
#include "rfb/BasicDialect.h"
#include "rfb/ExtendedConnection.h"
#include "rfb/WireWriter.h"
#include "rfb/HandshakeDecoder.h"
#include "rfb/PointerInjection.h"

namespace tessmirel {

namespace {

constexpr int kReaderWaitMilliseconds = 5000;
// The first updates go out whether or not the screen changed, so a viewer always gets a picture.
constexpr std::int32_t kUnconditionalUpdates = 6;

}  // namespace

ClientConnection::ClientConnection(ProtocolDialect dialect, std::uint8_t encodingNumber,
                                   std::int32_t security, std::string passwordText, std::string name,
                                   std::shared_ptr<FrameBuffer> source,
                                   const ConnectionServices& connectionServices)
    : services(connectionServices),
      stream_(connectionServices, [this] { Close(); }),
      encoding(encodingNumber),
      frameBuffer(std::move(source)),
      securityType(security),
      password(std::move(passwordText)),
      desktopName(std::move(name)),
      dialect_(MakeDialect(dialect, MakeDialectContext())),
      sender_([this](const OutgoingUpdate& update) { return Transmit(update); }) {
    if (services.platform.input) keyInjector.emplace(*services.platform.input, services.inputLock);
}

ClientConnection::~ClientConnection() {
    EndThreads();
    // The password copy is wiped before its memory goes back to the allocator.
    std::fill(password.begin(), password.end(), '\0');
}

DialectContext ClientConnection::MakeDialectContext() {
    return DialectContext{services, stream_, sendLock, [this](bool enabled) { SetUpdatesEnabled(enabled); },
                          [this] { Close(); }, [this] { return IsAlive(); }};
}

std::unique_ptr<ConnectionDialect> ClientConnection::MakeDialect(ProtocolDialect dialect,
                                                                 DialectContext context) {
    if (dialect == ProtocolDialect::UltraVnc) return std::make_unique<ExtendedDialect>(std::move(context));
    return std::make_unique<BasicDialect>(std::move(context));
}

void ClientConnection::Close() {
    alive.store(false);
    stream_.Shutdown();
    sender_.Stop();
}

bool ClientConnection::RefuseSecurity(const std::string& reason) {
    stream_.SendU32(0);
    stream_.SendU32(static_cast<std::uint32_t>(reason.size()));
    stream_.SendAll(reason.data(), reason.size());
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
    if (!stream_.SendU32(static_cast<std::uint32_t>(securityType))) return false;
    if (securityType != 2) return true;

    std::uint8_t challenge[16];
    // A challenge that could be predicted would let anyone replay a recorded response.
    if (!services.platform.random || !services.platform.random->Fill(challenge, sizeof challenge)) {
        Close();
        return false;
    }
    if (stream_.SendBytes(challenge, sizeof challenge) != static_cast<long>(sizeof challenge)) return false;

    // The response is received whole: TCP may deliver it in more than one segment.
    std::uint8_t response[16];
    const long received = std::max(0L, stream_.ReceiveExact(response, sizeof response));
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
    stream_.SendU32(accepted ? 0 : 1);
    return accepted;
}

bool ClientConnection::ReadClientInit() {
    std::uint8_t flag = 0;
    if (!dialect_->ReceiveClientInit(flag)) return false;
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
    if (stream_.SendBytes(header, sizeof header) != static_cast<long>(sizeof header)) return false;
    if (desktopName.empty()) return true;
    return stream_.SendAll(desktopName.data(), desktopName.size());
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

void ClientConnection::EndThreads() {
    Close();
    if (readerThread.joinable()) readerThread.join();
    sender_.Join();
}

bool ClientConnection::Start(platform::Socket newSocket) {
    stream_.Adopt(std::move(newSocket));
    if (peerAddress_.empty()) peerAddress_ = stream_.PeerAddress();
    if (!SendSecurity()) return false;
    if (!ReadClientInit()) return false;
    if (!SendServerInit()) return false;
    SetUpdatesEnabled(false);
    return StartReaderThread();
}

bool ClientConnection::HandleMessage(std::uint8_t& messageType) {
    if (dialect_->ReadsOnlyWhileAlive()) {
        if (!IsAlive()) return false;
        // A type the dialect serves must not be taken from a failed read of the type byte.
        messageType = 0;
    }
    const bool handled = DispatchMessage(messageType);
    if (!handled && IsAlive() && dialect_->HandleOtherMessage(messageType)) return true;
    return handled;
}

int ClientConnection::SendUpdate(UpdatePass& pass) {
    if (!IsAlive()) return 0;
    const UpdateFormat format = UpdateFormat::Of(pixelFormat, EncodingForActiveFormat());
    if (updateMode == UpdateMode::Requested) return SendRequestedUpdate(pass, format);
    // A viewer that waits keeps its buffers: they are sized once, not per update.
    pass.Keep(frameBuffer, format);
    if (!UpdatesEnabled() || sender_.Busy()) return 0;
    const std::uint64_t generation = pass.Capture(*frameBuffer);
    if (generation == lastGeneration_ && sender_.Sent() >= kUnconditionalUpdates) return 0;
    if (!stream_.IsOpen()) {
        Close();
        return 0;
    }
    UpdateLease update = pass.Update(frameBuffer, format);
    if (!update) return 0;
    const int size = static_cast<int>(update->Package().size());
    if (!Post(OutgoingUpdate{std::move(update), {}})) return 0;
    lastGeneration_ = generation;
    return size;
}

int ClientConnection::SendRequestedUpdate(UpdatePass& pass, const UpdateFormat& format) {
    if (!UpdatesEnabled() || sender_.Busy()) return 0;
    const PendingRequests requests = updateRequests.Take();
    if (!requests.Any()) return 0;
    if (!stream_.IsOpen()) {
        Close();
        return 0;
    }
    OutgoingUpdate update;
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
    sender_.WaitIdle();
    return size;
}

bool ClientConnection::Post(OutgoingUpdate update) {
    return sender_.Post(std::move(update), [this] {
        services.log.Write("#43: Failed to start update sender!\n");
        Close();
    });
}

bool ClientConnection::Transmit(const OutgoingUpdate& update) {
    std::lock_guard<std::mutex> hold(sendLock);
    if (!IsAlive()) return false;
    senderParts_.clear();
    if (update.shared) {
        senderParts_.push_back(update.shared->Package());
        return dialect_->TransmitUpdate(update.shared->Header(), senderParts_);
    }
    const std::array<std::uint8_t, 4> head =
        UpdateMessageHeader(static_cast<std::uint16_t>(update.requested.rectangles.size()));
    for (const auto& rectangle : update.requested.rectangles) senderParts_.emplace_back(*rectangle);
    return dialect_->TransmitUpdate(head, senderParts_);
}

void ClientConnection::ReaderLoop() {
    while (alive.load()) {
        platform::Socket::Wait wait = stream_.WaitReadable(kReaderWaitMilliseconds);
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
