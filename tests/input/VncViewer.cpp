#include "tests/input/VncViewer.h"

#include <rfb/rfbclient.h>

#include <chrono>
#include <cstring>

namespace tessmirel::test {

namespace {

// The tag under which a client finds its VncViewer.
int kViewerTag;

void Quiet(const char*, ...) {}

}  // namespace

VncViewer::~VncViewer() {
    if (client_) rfbClientCleanup(client_);
}

void VncViewer::CountUpdate(rfbClient* client) {
    auto* viewer = static_cast<VncViewer*>(rfbClientGetClientData(client, &kViewerTag));
    if (viewer) ++viewer->updates_;
}

bool VncViewer::Connect(std::uint16_t port, std::string& why) {
    rfbClientLog = Quiet;
    rfbClientErr = Quiet;
    rfbClient* client = rfbGetClient(8, 3, 4);
    if (!client) {
        why = "rfbGetClient failed";
        return false;
    }
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = port;
    client->FinishedFrameBufferUpdate = &VncViewer::CountUpdate;
    rfbClientSetClientData(client, &kViewerTag, this);
    // On failure rfbInitClient frees the client itself.
    if (!rfbInitClient(client, nullptr, nullptr)) {
        why = "the viewer could not connect to port " + std::to_string(port);
        return false;
    }
    client_ = client;
    return true;
}

bool VncViewer::PumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!condition()) {
        if (!client_ || std::chrono::steady_clock::now() >= deadline) return false;
        const int ready = WaitForMessage(client_, 50 * 1000);
        if (ready < 0) return false;
        if (ready > 0 && !HandleRFBServerMessage(client_)) return false;
    }
    return true;
}

void VncViewer::Key(std::uint32_t keysym, bool down) {
    if (client_) SendKeyEvent(client_, keysym, down ? TRUE : FALSE);
}

void VncViewer::Type(const std::string& text) {
    for (char character : text) {
        Key(static_cast<std::uint8_t>(character), true);
        Key(static_cast<std::uint8_t>(character), false);
    }
}

void VncViewer::Pointer(int x, int y, int buttonMask) {
    if (client_) SendPointerEvent(client_, x, y, buttonMask);
}

int VncViewer::Width() const { return client_ ? client_->width : 0; }
int VncViewer::Height() const { return client_ ? client_->height : 0; }

std::vector<std::uint32_t> VncViewer::Region(int x, int y, int width, int height) const {
    std::vector<std::uint32_t> pixels;
    if (!client_ || !client_->frameBuffer) return pixels;
    for (int row = y; row < y + height && row < client_->height; ++row) {
        for (int column = x; column < x + width && column < client_->width; ++column) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, client_->frameBuffer + 4 * (row * client_->width + column), 4);
            pixels.push_back(pixel);
        }
    }
    return pixels;
}

}  // namespace tessmirel::test
