#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessmirel::test {

// A byte-level RFB peer on loopback for protocol tests. Every read waits at most
// timeoutMilliseconds and reports a shortfall instead of blocking for ever.
class RfbTestClient {
public:
    RfbTestClient() = default;
    ~RfbTestClient();
    RfbTestClient(const RfbTestClient&) = delete;
    RfbTestClient& operator=(const RfbTestClient&) = delete;

    bool Connect(std::uint16_t port, int timeoutMilliseconds = 5000);
    // Connects to 127.0.0.1:port from `source`, another loopback address (127.0.0.2 and so on),
    // so that a test can stand for a second host.
    bool ConnectFrom(const char* source, std::uint16_t port);
    // Takes over a connected descriptor (e.g. from Accept on a test listener).
    void Adopt(int descriptor);
    bool Send(const void* data, std::size_t length);
    bool Send(const std::vector<std::uint8_t>& bytes) { return Send(bytes.data(), bytes.size()); }
    bool Send(const std::string& text) { return Send(text.data(), text.size()); }
    // Exactly length bytes, or fewer when the peer closed or the time ran out.
    std::vector<std::uint8_t> Read(std::size_t length, int timeoutMilliseconds = 5000);
    bool ReadExact(void* buffer, std::size_t length, int timeoutMilliseconds = 5000);
    std::uint32_t ReadU32(int timeoutMilliseconds = 5000);
    // True when the peer has closed the connection (reads give end of file) within the time.
    bool WaitForClose(int timeoutMilliseconds = 5000);
    // True when no byte arrives within the time.
    bool SilentFor(int milliseconds);
    void ShutdownWrite();
    void Close();
    int Descriptor() const { return descriptor_; }

    // The steps of a viewer: version, security None (named by the server, or for "RFB 003.008\n"
    // chosen from the server's list of None alone), ClientInit, ServerInit.
    // Returns the ServerInit's 24-byte header followed by the name.
    bool HandshakeNone(const std::string& version, std::vector<std::uint8_t>* serverInit = nullptr);
    bool SendSetPixelFormat(std::uint8_t bitsPerPixel, std::uint8_t depth, std::uint8_t bigEndian,
                            std::uint16_t redMax, std::uint16_t greenMax, std::uint16_t blueMax,
                            std::uint8_t redShift, std::uint8_t greenShift, std::uint8_t blueShift);
    bool SendUpdateRequest(bool incremental, std::uint16_t width, std::uint16_t height);
    bool SendUpdateRequest(bool incremental, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                           std::uint16_t height);
    bool SendSetEncodings(const std::vector<std::int32_t>& encodings);

private:
    int descriptor_ = -1;
};

// A listening socket on 127.0.0.1 at a free port, for tests that stand in for a viewer in
// listening mode or a repeater.
class TestListener {
public:
    TestListener();
    ~TestListener();
    std::uint16_t Port() const { return port_; }
    // A connected descriptor, or -1 when nobody came within the time.
    int Accept(int timeoutMilliseconds = 5000);

private:
    int descriptor_ = -1;
    std::uint16_t port_ = 0;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreePort();

}  // namespace tessmirel::test
