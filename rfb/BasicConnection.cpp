#include "rfb/BasicConnection.h"

#include <algorithm>
#include <span>

#include "server/DebugLog.h"

namespace tessmirel {

namespace {

constexpr std::size_t kPieceSize = 1500;
constexpr int kWritableWaitMilliseconds = 5000;
// The first updates go out whether or not the screen changed, so a viewer always gets a picture.
constexpr std::int32_t kUnconditionalUpdates = 6;

}  // namespace

BasicConnection::BasicConnection(std::uint8_t encodingNumber, std::int32_t security,
                                 std::string passwordText, std::string name,
                                 std::unique_ptr<FrameBuffer> source,
                                 const ConnectionServices& connectionServices)
    : ClientConnection(encodingNumber, security, std::move(passwordText), std::move(name),
                       std::move(source), connectionServices) {}

BasicConnection::~BasicConnection() { EndReaderThread(); }

bool BasicConnection::Start(platform::Socket newSocket) {
    AdoptStartSocket(std::move(newSocket));
    if (!SendSecurity()) return false;
    if (!ReadClientInit(false)) return false;
    if (!SendServerInit()) return false;
    SetUpdatesEnabled(false);
    return StartReaderThread();
}

bool BasicConnection::HandleMessage(std::uint8_t& messageType) { return DispatchMessage(messageType); }

int BasicConnection::SendUpdate() {
    if (updateMode == UpdateMode::Requested) return SendRequestedUpdate();
    if (!UpdatesEnabled()) return 0;
    const std::uint8_t* frame = nullptr;
    bool changed = frameBuffer->GetFrame(frame);
    if (!changed && updateCount_ >= kUnconditionalUpdates) return 0;
    if (!SocketOpen()) {
        Close();
        return 0;
    }

    PreparedUpdate update;
    if (!PrepareUpdate(frame, update)) return 0;
    const std::span<const std::uint8_t> package = update.package;

    std::lock_guard<std::mutex> hold(sendLock);
    if (!SendAll(update.header.data(), update.header.size())) {
        Close();
        services.log.Write("#1: Error sending fb update header");
        return 0;
    }
    services.log.Write(FormatLogLine("#40 FBUpdate: package size:%zu\n", package.size()));

    if (!SendPieces(package)) return 0;
    ++updateCount_;
    return static_cast<int>(package.size());
}

int BasicConnection::SendRequestedUpdate() {
    if (!PrepareRequestedUpdate(requestedMessage)) return 0;
    if (!SocketOpen()) {
        Close();
        return 0;
    }
    std::lock_guard<std::mutex> hold(sendLock);
    // The message's 4-byte header goes with its rectangles; the package is what follows it.
    services.log.Write(FormatLogLine("#40 FBUpdate: package size:%zu\n", requestedMessage.size() - 4));
    if (!SendPieces(requestedMessage)) return 0;
    ++updateCount_;
    return static_cast<int>(requestedMessage.size() - 4);
}

bool BasicConnection::SendPieces(std::span<const std::uint8_t> package) {
    std::size_t sent = 0;
    while (sent < package.size()) {
        platform::Socket::Wait wait = socket.WaitWritable(kWritableWaitMilliseconds);
        if (wait == platform::Socket::Wait::Failed) {
            Close();
            services.log.Write("#4: Send error transmitting update image data\n");
            return false;
        }
        if (wait == platform::Socket::Wait::TimedOut) {
            services.log.Write("#41: time limit expired\n");
            continue;
        }
        long result = socket.Send(package.data() + sent, std::min(kPieceSize, package.size() - sent));
        if (result <= 0) {
            services.log.Write("#2: Send error while sending update image data\n");
            Close();
            return false;
        }
        sent += static_cast<std::size_t>(result);
    }
    return true;
}

}  // namespace tessmirel
