#include "bench/scale/BenchViewer.h"

#include <rfb/rfbclient.h>

#include <cstdlib>
#include <cstring>

namespace tessmirel::bench {
namespace {

void Quiet(const char*, ...) {}

char kEncodings[] = "hextile raw";

}  // namespace

void BenchViewer::SilenceLibrary() {
    rfbClientLog = Quiet;
    rfbClientErr = Quiet;
}

BenchViewer::~BenchViewer() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
    if (client_ == nullptr) return;
    // The library leaves the framebuffer to the application (its default allocator here).
    std::free(client_->frameBuffer);
    client_->frameBuffer = nullptr;
    rfbClientCleanup(client_);
}

bool BenchViewer::Connect(std::uint16_t port) {
    client_ = rfbGetClient(8, 3, 4);
    client_->appData.encodingsString = kEncodings;
    client_->appData.useRemoteCursor = FALSE;
    client_->canHandleNewFBSize = FALSE;
    std::free(client_->serverHost);
    client_->serverHost = strdup("127.0.0.1");
    client_->serverPort = port;
    rfbClientSetClientData(client_, reinterpret_cast<void*>(&OnUpdateFinished), this);
    client_->FinishedFrameBufferUpdate = OnUpdateFinished;
    int argc = 0;
    if (!rfbInitClient(client_, &argc, nullptr)) {
        client_ = nullptr;  // rfbInitClient has cleaned it up
        return false;
    }
    alive_.store(true);
    thread_ = std::thread([this] { HandleMessages(); });
    return true;
}

void BenchViewer::HandleMessages() {
    while (!stop_.load()) {
        const int ready = WaitForMessage(client_, 100000);
        if (ready < 0) break;
        if (ready > 0 && !HandleRFBServerMessage(client_)) break;
    }
    alive_.store(false);
}

void BenchViewer::OnUpdateFinished(rfbClient* client) {
    auto* self = static_cast<BenchViewer*>(
        rfbClientGetClientData(client, reinterpret_cast<void*>(&OnUpdateFinished)));
    self->updates_.fetch_add(1);
}

}  // namespace tessmirel::bench
