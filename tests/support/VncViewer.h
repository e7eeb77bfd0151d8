#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _rfbClient;

namespace tessmirel::test {

// A real viewer: libvncclient, driven from the test's thread.
class VncViewer {
public:
    struct Format {
        int bitsPerPixel = 32;
        int depth = 24;
        bool bigEndian = false;
        int redMax = 255, greenMax = 255, blueMax = 255;
        int redShift = 16, greenShift = 8, blueShift = 0;
    };
    struct Options {
        Format format;
        std::string encodings = "raw";
        // 0 to 9: Tight may send JPEG of this quality; -1: lossless only.
        int qualityLevel = -1;
        int compressLevel = 3;
        std::string password;
        // Above 0: the port is a repeater's, and the viewer asks it for the server of this
        // identifier ("ID:<n>").
        int repeaterId = 0;
    };

    VncViewer();
    ~VncViewer();
    VncViewer(const VncViewer&) = delete;
    VncViewer& operator=(const VncViewer&) = delete;

    // Connects, authenticates and sends the format, the encodings and a first update request.
    bool Connect(std::uint16_t port, const Options& options);
    // Handles server messages until `count` updates in all have arrived or the time is up.
    bool WaitForUpdates(int count, int timeoutMilliseconds = 10000);
    // Handles server messages until `done` holds after an update, or the time is up.
    template <typename Condition>
    bool WaitForFrame(Condition done, int timeoutMilliseconds = 10000) {
        return WaitForFrameImpl([](void* self) { return (*static_cast<Condition*>(self))(); },
                                &done, timeoutMilliseconds);
    }
    int Updates() const { return updates_; }

    int Width() const;
    int Height() const;
    int BytesPerPixel() const;
    // The received screen, Width() x Height() pixels in the viewer's format.
    std::vector<std::uint8_t> Framebuffer() const;

    bool SendKey(std::uint32_t keysym, bool down);
    bool SendPointer(int x, int y, int buttonMask);

private:
    bool WaitForFrameImpl(bool (*done)(void*), void* context, int timeoutMilliseconds);
    static void OnUpdateFinished(_rfbClient* client);

    _rfbClient* client_ = nullptr;
    int updates_ = 0;
    std::string password_;
    std::string encodings_;
};

// The bytes one RGB565 pixel becomes in `format`, worked out from first principles: each channel
// brought to its maximum (bits repeated when wider, the nearest value when narrower), placed at
// its shift, stored in the format's byte order.
std::vector<std::uint8_t> ExpectedPixelBytes(std::uint16_t rgb565, const VncViewer::Format& format);

}  // namespace tessmirel::test
