#include "tests/web/WebSocketClient.h"

#include <algorithm>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace tessmirel::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

struct WebSocketClient::State {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> socket{io};
    beast::flat_buffer buffer;
};

WebSocketClient::WebSocketClient() : state_(std::make_unique<State>()) {}
WebSocketClient::~WebSocketClient() { Close(); }

bool WebSocketClient::Connect(std::uint16_t port, const std::string& path, const std::string& protocol) {
    beast::error_code error;
    auto& stream = beast::get_lowest_layer(state_->socket);
    stream.expires_after(std::chrono::seconds(5));
    stream.socket().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
    if (error) return false;
    stream.expires_never();
    state_->socket.set_option(websocket::stream_base::decorator([protocol](websocket::request_type& request) {
        if (!protocol.empty()) request.set(beast::http::field::sec_websocket_protocol, protocol);
    }));
    websocket::response_type response;
    state_->socket.handshake(response, "127.0.0.1:" + std::to_string(port), path, error);
    if (error) return false;
    protocol_ = std::string(response[beast::http::field::sec_websocket_protocol]);
    state_->socket.binary(true);
    return true;
}

bool WebSocketClient::Send(const std::vector<std::uint8_t>& bytes) {
    beast::error_code error;
    state_->socket.write(asio::buffer(bytes), error);
    return !error;
}

bool WebSocketClient::ReadMessage(int timeoutMilliseconds) {
    if (ended_) return false;
    bool done = false;
    beast::error_code result;
    state_->socket.async_read(state_->buffer, [&](beast::error_code error, std::size_t) {
        result = error;
        done = true;
    });
    state_->io.restart();
    state_->io.run_for(std::chrono::milliseconds(timeoutMilliseconds));
    if (!done) {
        // The read is abandoned with its connection: the stream cannot be read on after it.
        beast::get_lowest_layer(state_->socket).socket().close(result);
        state_->io.restart();
        state_->io.run();
        ended_ = true;
        return false;
    }
    if (result) {
        ended_ = true;
        return false;
    }
    auto data = state_->buffer.data();
    const auto* bytes = static_cast<const std::uint8_t*>(data.data());
    pending_.insert(pending_.end(), bytes, bytes + data.size());
    state_->buffer.consume(data.size());
    return true;
}

std::vector<std::uint8_t> WebSocketClient::Read(std::size_t length, int timeoutMilliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (pending_.size() < length) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadMessage(static_cast<int>(left.count()))) break;
    }
    std::size_t taken = std::min(length, pending_.size());
    std::vector<std::uint8_t> out(pending_.begin(), pending_.begin() + static_cast<long>(taken));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(taken));
    return out;
}

bool WebSocketClient::WaitForClose(int timeoutMilliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!ReadMessage(static_cast<int>(left.count()))) {
            return std::chrono::steady_clock::now() < deadline;
        }
        pending_.clear();
    }
}

void WebSocketClient::Close() {
    beast::error_code ignored;
    beast::get_lowest_layer(state_->socket).socket().close(ignored);
}

}  // namespace tessmirel::test
