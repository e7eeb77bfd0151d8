#include "tests/filetransfer/FileTransferViewer.h"

#include <sys/socket.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>

namespace tessmirel::test {

namespace {

constexpr std::uint8_t kFileTransferType = 7;
constexpr std::uint8_t kQueryAnswer = 14;
// Far more than any answer of the dialect; a larger length means the stream is out of step.
constexpr std::uint32_t kLargestExpectedPayload = 1 << 20;

std::uint32_t Big32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

void PutBig32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

FileTransferViewer::~FileTransferViewer() { Close(); }

bool FileTransferViewer::Connect(std::uint16_t port, bool enableUpdates) {
    std::vector<std::uint8_t> serverInit;
    if (!client_.Connect(port) || !client_.HandshakeNone("RFB 003.004\n", &serverInit)) return false;
    width_ = static_cast<std::uint16_t>((serverInit[0] << 8) | serverInit[1]);
    height_ = static_cast<std::uint16_t>((serverInit[2] << 8) | serverInit[3]);
    // The format ServerInit announced: 16 bits per pixel, so Raw data is 2 bytes a pixel.
    if (enableUpdates && !client_.SendSetPixelFormat(16, 15, 0, 31, 31, 31, 11, 6, 0)) return false;
    reader_ = std::thread([this] { ReaderLoop(); });
    return true;
}

void FileTransferViewer::Close() {
    if (client_.Descriptor() >= 0) ::shutdown(client_.Descriptor(), SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    client_.Close();
}

bool FileTransferViewer::Send(std::uint8_t contentType, std::uint16_t parameter, std::uint32_t size,
                              std::span<const std::uint8_t> payload) {
    Bytes message(12);
    message[0] = kFileTransferType;
    message[1] = contentType;
    message[2] = static_cast<std::uint8_t>(parameter);
    message[3] = static_cast<std::uint8_t>(parameter >> 8);
    PutBig32(&message[4], size);
    PutBig32(&message[8], static_cast<std::uint32_t>(payload.size()));
    message.insert(message.end(), payload.begin(), payload.end());
    return SendRaw(message);
}

bool FileTransferViewer::SendRaw(std::span<const std::uint8_t> bytes) {
    return client_.Send(bytes.data(), bytes.size());
}

bool FileTransferViewer::SendU32(std::uint32_t value) {
    std::uint8_t bytes[4];
    PutBig32(bytes, value);
    return SendRaw(bytes);
}

std::optional<ServerMessage> FileTransferViewer::Next(int timeoutMilliseconds) {
    std::unique_lock<std::mutex> hold(lock_);
    arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMilliseconds),
                      [this] { return !messages_.empty() || closed_.load(); });
    if (messages_.empty()) return std::nullopt;
    ServerMessage message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

bool FileTransferViewer::SyncWithQuery() {
    if (!Send(7, 2, 0)) return false;
    std::optional<ServerMessage> answer = Next();
    return answer && answer->contentType == kQueryAnswer && answer->parameter == 0 &&
           answer->size == 1 && answer->payload.empty();
}

bool FileTransferViewer::WaitForUpdates(int count, int timeoutMilliseconds) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMilliseconds),
                             [&] { return updates_.load() >= count || closed_.load(); }) &&
           updates_.load() >= count;
}

bool FileTransferViewer::WaitForServerClose(int timeoutMilliseconds) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMilliseconds),
                             [this] { return closed_.load(); });
}

std::string FileTransferViewer::StreamProblem() const {
    std::lock_guard<std::mutex> hold(lock_);
    return problem_;
}

void FileTransferViewer::Fail(const std::string& problem) {
    std::lock_guard<std::mutex> hold(lock_);
    if (problem_.empty()) problem_ = problem;
}

void FileTransferViewer::ReaderLoop() {
    for (;;) {
        std::uint8_t type = 0;
        if (!ReadExact(&type, 1)) break;
        bool whole = false;
        if (type == 0) {
            whole = ReadUpdate();
        } else if (type == kFileTransferType) {
            whole = ReadFileTransferMessage();
        } else {
            Fail("unexpected message type " + std::to_string(type));
        }
        if (!whole) break;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_.store(true);
    }
    arrived_.notify_all();
}

bool FileTransferViewer::ReadUpdate() {
    std::uint8_t header[15];
    if (!ReadExact(header, sizeof header)) {
        return false;
    }
    const int rectangles = (header[1] << 8) | header[2];
    const int width = (header[7] << 8) | header[8];
    const int height = (header[9] << 8) | header[10];
    const std::uint32_t encoding = Big32(&header[11]);
    if (header[0] != 0 || rectangles != 1 || header[3] != 0 || header[4] != 0 || header[5] != 0 || header[6] != 0 ||
        width != width_ || height != height_ || encoding != 0) {
        Fail("update header out of step");
        return false;
    }
    if (!Skip(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        updates_.fetch_add(1);
    }
    arrived_.notify_all();
    return true;
}

bool FileTransferViewer::ReadFileTransferMessage() {
    std::uint8_t header[11];
    if (!ReadExact(header, sizeof header)) {
        return false;
    }
    ServerMessage message;
    message.contentType = header[0];
    message.parameter = static_cast<std::uint16_t>(header[1] | (header[2] << 8));
    message.size = Big32(&header[3]);
    const std::uint32_t length = Big32(&header[7]);
    if (length > kLargestExpectedPayload) {
        Fail("file-transfer length out of step: " + std::to_string(length));
        return false;
    }
    message.payload.resize(length);
    bool whole = ReadExact(message.payload.data(), length);
    // A download header carries four more bytes: the size once more, least significant byte
    // first, in the classic dialect.
    if (whole && message.contentType == 4 && (message.size != 0xFFFFFFFF || trailerBehindRefusals_)) {
        std::uint8_t trailer[4];
        whole = ReadExact(trailer, 4);
        message.trailer = std::uint32_t{trailer[0]} | (std::uint32_t{trailer[1]} << 8) |
                          (std::uint32_t{trailer[2]} << 16) | (std::uint32_t{trailer[3]} << 24);
        message.trailerBytes.assign(trailer, trailer + 4);
    }
    if (!whole) {
        return false;
    }
    message.wire.push_back(kFileTransferType);
    message.wire.insert(message.wire.end(), header, header + sizeof header);
    message.wire.insert(message.wire.end(), message.payload.begin(), message.payload.end());
    message.wire.insert(message.wire.end(), message.trailerBytes.begin(), message.trailerBytes.end());
    {
        std::lock_guard<std::mutex> hold(lock_);
        message.updatesBefore = updates_.load();
        messages_.push_back(std::move(message));
    }
    arrived_.notify_all();
    return true;
}

bool FileTransferViewer::ReadExact(void* buffer, std::size_t length) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t received = 0;
    while (received < length) {
        ssize_t count = ::recv(client_.Descriptor(), bytes + received, length - received, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        received += static_cast<std::size_t>(count);
    }
    return true;
}

bool FileTransferViewer::Skip(std::size_t length) {
    std::uint8_t scratch[8192];
    while (length > 0) {
        std::size_t piece = std::min(length, sizeof scratch);
        if (!ReadExact(scratch, piece)) return false;
        length -= piece;
    }
    return true;
}

Bytes Compress(std::span<const std::uint8_t> data) {
    uLongf length = compressBound(data.size());
    Bytes out(length);
    if (compress(out.data(), &length, data.data(), data.size()) != Z_OK) return {};
    out.resize(length);
    return out;
}

std::optional<Bytes> Inflate(std::span<const std::uint8_t> data, std::size_t limit) {
    Bytes out(limit);
    uLongf length = limit;
    if (uncompress(out.data(), &length, data.data(), data.size()) != Z_OK) return std::nullopt;
    out.resize(length);
    return out;
}

}  // namespace tessmirel::test
