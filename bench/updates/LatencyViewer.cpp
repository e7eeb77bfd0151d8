#include "bench/updates/LatencyViewer.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <rfb/rfbclient.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

namespace tessmirel::bench {
namespace {

void Quiet(const char*, ...) {}

char kEncodings[] = "hextile raw";

}  // namespace

void LatencyViewer::SilenceLibrary() {
    rfbClientLog = Quiet;
    rfbClientErr = Quiet;
}

LatencyViewer::~LatencyViewer() {
    Stop();
    if (client_ == nullptr) return;
    std::free(client_->frameBuffer);
    client_->frameBuffer = nullptr;
    rfbClientCleanup(client_);
}

bool LatencyViewer::Connect(std::uint16_t port) {
    client_ = rfbGetClient(8, 3, 4);
    client_->format.redShift = 16;
    client_->format.greenShift = 8;
    client_->format.blueShift = 0;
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
        client_ = nullptr;
        return false;
    }
    thread_ = std::thread([this] { HandleMessages(); });
    return true;
}

void LatencyViewer::Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void LatencyViewer::HandleMessages() {
    while (!stop_.load()) {
        const int ready = WaitForMessage(client_, 100000);
        if (ready < 0) break;
        if (ready > 0 && !HandleRFBServerMessage(client_)) break;
    }
}

void LatencyViewer::OnUpdateFinished(rfbClient* client) {
    auto* self = static_cast<LatencyViewer*>(
        rfbClientGetClientData(client, reinterpret_cast<void*>(&OnUpdateFinished)));
    self->updates_.fetch_add(1);
    self->CheckMarker();
}

void LatencyViewer::CheckMarker() {
    std::optional<DesktopScene::Marker> marker = scene_.LastMarker();
    if (!marker) return;
    const std::size_t offset =
        (static_cast<std::size_t>(DesktopScene::kMarkerY) * static_cast<std::size_t>(client_->width) +
         DesktopScene::kMarkerX) * 4;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, client_->frameBuffer + offset, 4);
    // The server may have passed the colour through RGB565: compare the top five bits.
    if ((pixel & 0xF8F8F8u) != marker->colour) return;
    const auto now = DesktopScene::Clock::now();
    std::lock_guard<std::mutex> hold(sampleLock_);
    if (lastSeen_ == marker->painted) return;
    lastSeen_ = marker->painted;
    latencies_.push_back(std::chrono::duration<double, std::milli>(now - marker->painted).count());
}

std::uint64_t LatencyViewer::BytesReceived() const {
    if (client_ == nullptr) return 0;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(client_->sock, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    return info.tcpi_bytes_received;
}

std::vector<double> LatencyViewer::Latencies() {
    std::lock_guard<std::mutex> hold(sampleLock_);
    return latencies_;
}

void LatencyViewer::Reset() {
    std::lock_guard<std::mutex> hold(sampleLock_);
    latencies_.clear();
}

}  // namespace tessmirel::bench
