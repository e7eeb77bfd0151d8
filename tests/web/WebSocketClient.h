#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessmirel::test {

// A WebSocket client on loopback (Boost.Beast) that reads and writes the byte stream that a
// WebSocket bridge carries, as noVNC does: every send is one binary message, and reads gather
// messages until enough bytes have come. Every read waits at most the given time.
class WebSocketClient {
public:
    WebSocketClient();
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // The upgrade at `path` offering `protocol`; false when it was not accepted.
    bool Connect(std::uint16_t port, const std::string& path = "/websockify",
                 const std::string& protocol = "binary");
    // The subprotocol the server answered with.
    std::string Protocol() const { return protocol_; }
    bool Send(const std::vector<std::uint8_t>& bytes);
    bool Send(const std::string& text) { return Send(std::vector<std::uint8_t>(text.begin(), text.end())); }
    // Exactly `length` bytes, or fewer when the stream ended or the time ran out.
    std::vector<std::uint8_t> Read(std::size_t length, int timeoutMilliseconds = 5000);
    // True when the server ends the WebSocket within the time.
    bool WaitForClose(int timeoutMilliseconds = 5000);
    void Close();

private:
    struct State;
    bool ReadMessage(int timeoutMilliseconds);

    std::unique_ptr<State> state_;
    std::vector<std::uint8_t> pending_;
    std::string protocol_;
    bool ended_ = false;
};

}  // namespace tessmirel::test
