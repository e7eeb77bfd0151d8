#include "tests/support/VncViewer.h"

#include "tests/encode/ReferenceTranslate.h"

#include <rfb/rfbclient.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace tessmirel::test {

namespace {

void Quiet(const char*, ...) {}

char* ProvidePassword(rfbClient* client) {
    auto* password = static_cast<std::string*>(rfbClientGetClientData(client, reinterpret_cast<void*>(&ProvidePassword)));
    // The library frees what this returns, except on its path for an empty password.
    if (password == nullptr || password->empty()) return nullptr;
    return strdup(password->c_str());
}

}  // namespace

VncViewer::VncViewer() {
    rfbClientLog = Quiet;
    rfbClientErr = Quiet;
}

VncViewer::~VncViewer() {
    if (client_ == nullptr) return;
    // The library leaves the framebuffer to the application that allocated it (its default
    // allocator, here).
    std::free(client_->frameBuffer);
    client_->frameBuffer = nullptr;
    rfbClientCleanup(client_);
}

bool VncViewer::Connect(std::uint16_t port, const Options& options) {
    client_ = rfbGetClient(8, 3, 4);
    client_->format.bitsPerPixel = options.format.bitsPerPixel;
    client_->format.depth = options.format.depth;
    client_->format.bigEndian = options.format.bigEndian ? TRUE : FALSE;
    client_->format.trueColour = TRUE;
    client_->format.redMax = options.format.redMax;
    client_->format.greenMax = options.format.greenMax;
    client_->format.blueMax = options.format.blueMax;
    client_->format.redShift = options.format.redShift;
    client_->format.greenShift = options.format.greenShift;
    client_->format.blueShift = options.format.blueShift;
    encodings_ = options.encodings;
    client_->appData.encodingsString = encodings_.c_str();
    client_->appData.useRemoteCursor = FALSE;
    client_->appData.enableJPEG = options.qualityLevel >= 0 ? TRUE : FALSE;
    client_->appData.qualityLevel = options.qualityLevel >= 0 ? options.qualityLevel : 5;
    client_->appData.compressLevel = options.compressLevel;
    std::free(client_->serverHost);
    client_->serverHost = strdup("127.0.0.1");
    client_->serverPort = port;
    if (options.repeaterId > 0) {
        client_->destHost = strdup("ID");
        client_->destPort = options.repeaterId;
    }
    client_->canHandleNewFBSize = FALSE;
    password_ = options.password;
    rfbClientSetClientData(client_, reinterpret_cast<void*>(&ProvidePassword), &password_);
    rfbClientSetClientData(client_, reinterpret_cast<void*>(&OnUpdateFinished), this);
    client_->GetPassword = ProvidePassword;
    client_->FinishedFrameBufferUpdate = OnUpdateFinished;
    int argc = 0;
    if (!rfbInitClient(client_, &argc, nullptr)) {
        client_ = nullptr;  // rfbInitClient has cleaned it up
        return false;
    }
    return true;
}

void VncViewer::OnUpdateFinished(rfbClient* client) {
    auto* self = static_cast<VncViewer*>(rfbClientGetClientData(client, reinterpret_cast<void*>(&OnUpdateFinished)));
    ++self->updates_;
}

bool VncViewer::WaitForFrameImpl(bool (*done)(void*), void* context, int timeoutMilliseconds) {
    if (client_ == nullptr) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int ready = WaitForMessage(client_, 50000);
        if (ready < 0) return false;
        if (ready > 0) {
            int before = updates_;
            if (!HandleRFBServerMessage(client_)) return false;
            if (updates_ != before && done(context)) return true;
        }
    }
    return false;
}

bool VncViewer::WaitForUpdates(int count, int timeoutMilliseconds) {
    auto enough = [this, count] { return updates_ >= count; };
    if (enough()) return true;
    return WaitForFrame(enough, timeoutMilliseconds);
}

int VncViewer::Width() const { return client_ != nullptr ? client_->width : 0; }
int VncViewer::Height() const { return client_ != nullptr ? client_->height : 0; }
int VncViewer::BytesPerPixel() const { return client_ != nullptr ? client_->format.bitsPerPixel / 8 : 0; }

std::vector<std::uint8_t> VncViewer::Framebuffer() const {
    if (client_ == nullptr || client_->frameBuffer == nullptr) return {};
    std::size_t size = static_cast<std::size_t>(Width()) * Height() * BytesPerPixel();
    return std::vector<std::uint8_t>(client_->frameBuffer, client_->frameBuffer + size);
}

bool VncViewer::SendKey(std::uint32_t keysym, bool down) {
    return client_ != nullptr && SendKeyEvent(client_, keysym, down ? TRUE : FALSE);
}

bool VncViewer::SendPointer(int x, int y, int buttonMask) {
    return client_ != nullptr && SendPointerEvent(client_, x, y, buttonMask);
}

std::vector<std::uint8_t> ExpectedPixelBytes(std::uint16_t p, const VncViewer::Format& format) {
    // The 5, 6 and 5 bits of RGB565 brought to each channel's maximum: repeated when it is wider,
    // rounded to the nearest value otherwise.
    auto reduce = [](std::uint32_t value, int bits, int maximum) -> std::uint32_t {
        return static_cast<std::uint32_t>(
            ReferenceChannel(value, bits, static_cast<std::uint32_t>(maximum & 0xFFFF)));
    };
    int bits = format.bitsPerPixel;
    auto place = [bits](std::uint32_t value, int shift) -> std::uint32_t {
        return shift >= bits || shift >= 32 ? 0 : value << shift;
    };
    std::uint32_t value = place(reduce(p >> 11, 5, format.redMax), format.redShift) |
                          place(reduce((p >> 5) & 63, 6, format.greenMax), format.greenShift) |
                          place(reduce(p & 31, 5, format.blueMax), format.blueShift);
    int bytes = bits / 8;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i) {
        int index = format.bigEndian ? bytes - 1 - i : i;
        out[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return out;
}

}  // namespace tessmirel::test
