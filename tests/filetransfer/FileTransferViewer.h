#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/RfbTestClient.h"

namespace tessmirel::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);

// One file-transfer message from the server, with what the viewer saw before it.
struct ServerMessage {
    std::uint8_t contentType = 0;
    std::uint16_t parameter = 0;
    std::uint32_t size = 0;
    Bytes payload;
    // The four bytes behind a download header, as a little-endian number; their bytes as they
    // came in trailerBytes.
    std::optional<std::uint32_t> trailer;
    Bytes trailerBytes;
    // Every byte of the message as it came, the type byte and the trailer included.
    Bytes wire;
    // Framebuffer updates received before this message.
    int updatesBefore = 0;
};

// A viewer of the 3.4 dialect on loopback, byte for byte: the version "RFB 003.004\n", security
// None with its ClientInit, the ServerInit, then a SetPixelFormat in the announced format so
// that updates flow. A reader thread parses everything the server sends: a FramebufferUpdate
// is 16 bytes of header and Raw data of width x height x 2 bytes; anything else must be a whole
// file-transfer message. Any other byte means a message was split or the stream is out of step,
// and is reported by StreamProblem(). A message cut off by the end of the connection is not such
// a problem (a server that stops closes in the middle of an update); ServerClosed() tells of it.
class FileTransferViewer {
public:
    // `trailerBehindRefusals`: the server's dialect sends the four bytes behind a refused
    // download header too (FileTransferDialect::LibVnc).
    explicit FileTransferViewer(bool trailerBehindRefusals = false)
        : trailerBehindRefusals_(trailerBehindRefusals) {}
    ~FileTransferViewer();
    FileTransferViewer(const FileTransferViewer&) = delete;
    FileTransferViewer& operator=(const FileTransferViewer&) = delete;

    // With `enableUpdates` false no SetPixelFormat is sent.
    bool Connect(std::uint16_t port, bool enableUpdates = true);
    void Close();

    bool Send(std::uint8_t contentType, std::uint16_t parameter, std::uint32_t size,
              std::span<const std::uint8_t> payload = {});
    bool Send(std::uint8_t contentType, std::uint16_t parameter, std::uint32_t size,
              std::string_view payload) {
        return Send(contentType, parameter, size, ToBytes(payload));
    }
    bool SendRaw(std::span<const std::uint8_t> bytes);
    bool SendU32(std::uint32_t value);

    // The next file-transfer message, waiting at most `timeoutMilliseconds`.
    std::optional<ServerMessage> Next(int timeoutMilliseconds = 10000);
    // Sends a query and waits for its answer, skipping nothing: true when the very next message
    // is the answer. Every message sent before has then been served completely.
    bool SyncWithQuery();

    int UpdatesReceived() const { return updates_.load(); }
    // Waits (bounded) until at least `count` updates have arrived.
    bool WaitForUpdates(int count, int timeoutMilliseconds = 10000);
    // Waits (bounded) until the server has closed the connection.
    bool WaitForServerClose(int timeoutMilliseconds = 10000);
    bool ServerClosed() const { return closed_.load(); }
    // Empty while every byte received so far parsed as whole messages.
    std::string StreamProblem() const;

    std::uint16_t Width() const { return width_; }
    std::uint16_t Height() const { return height_; }

private:
    void ReaderLoop();
    bool ReadUpdate();
    bool ReadFileTransferMessage();
    bool ReadExact(void* buffer, std::size_t length);
    bool Skip(std::size_t length);
    void Fail(const std::string& problem);

    const bool trailerBehindRefusals_;
    RfbTestClient client_;
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    std::thread reader_;
    std::atomic<bool> closed_{false};
    std::atomic<int> updates_{0};

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<ServerMessage> messages_;
    std::string problem_;
};

// zlib helpers for blocks.
Bytes Compress(std::span<const std::uint8_t> data);
std::optional<Bytes> Inflate(std::span<const std::uint8_t> data, std::size_t limit);

}  // namespace tessmirel::test
