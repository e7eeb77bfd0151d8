#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// libvncclient's client record.
struct _rfbClient;

namespace tessmirel::test {

// A libvncclient viewer on loopback, driven from the test's thread: it connects, sends keys and
// pointer events, and takes in updates while the test waits for a condition.
class VncViewer {
public:
    VncViewer() = default;
    ~VncViewer();
    VncViewer(const VncViewer&) = delete;
    VncViewer& operator=(const VncViewer&) = delete;

    // Connects to 127.0.0.1:port and completes the handshake; false with `why` on failure.
    bool Connect(std::uint16_t port, std::string& why);
    // Takes in server messages until `condition` holds or the time is up; the condition is also
    // checked before the first wait. False when it never held or the connection failed.
    bool PumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

    void Key(std::uint32_t keysym, bool down);
    // Presses and releases one key per character, the keysym being the character itself.
    void Type(const std::string& text);
    void Pointer(int x, int y, int buttonMask);

    int Width() const;
    int Height() const;
    int UpdatesReceived() const { return updates_; }
    // The received pixels (32 bits each) of a rectangle, row by row.
    std::vector<std::uint32_t> Region(int x, int y, int width, int height) const;

private:
    static void CountUpdate(::_rfbClient* client);

    ::_rfbClient* client_ = nullptr;
    int updates_ = 0;
};

}  // namespace tessmirel::test
