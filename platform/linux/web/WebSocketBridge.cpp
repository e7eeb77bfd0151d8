#include "platform/linux/web/WebSocketBridge.h"

#include <sys/socket.h>

#include <string_view>
#include <utility>

#include <boost/asio/write.hpp>

namespace tessmirel::platform {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::asio::local::stream_protocol;

namespace {

constexpr std::string_view kProtocol = "binary";

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

WebSocketBridge::WebSocketBridge(boost::asio::ip::tcp::socket socket, WebContext& context,
                                 ConnectionSlot slot)
    : webSocket_(std::move(socket)), pair_(webSocket_.get_executor()), context_(context),
      slot_(std::move(slot)) {}

std::optional<std::string> WebSocketBridge::ChooseProtocol(const Request& request) {
    auto offered = request.find(http::field::sec_websocket_protocol);
    if (offered == request.end()) return std::string();
    std::string_view list = offered->value();
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        if (Trim(list.substr(0, comma)) == kProtocol) return std::string(kProtocol);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

void WebSocketBridge::Accept(Request request, const std::string& protocol) {
    // The WebSocket keeps its own time limits (handshake, close); the TCP stream's are off.
    beast::get_lowest_layer(webSocket_).expires_never();
    webSocket_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    webSocket_.set_option(websocket::stream_base::decorator([protocol](websocket::response_type& response) {
        response.set(http::field::server, "Tessmirel");
        if (!protocol.empty()) response.set(http::field::sec_websocket_protocol, protocol);
    }));
    // A frame that announces more than this is refused from its header on, before any of it is
    // buffered.
    webSocket_.read_message_max(context_.limits.messageBytes);
    webSocket_.async_accept(request, beast::bind_front_handler(&WebSocketBridge::OnAccepted, shared_from_this()));
}

void WebSocketBridge::OnAccepted(beast::error_code error) {
    if (error) return;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        Close();
        return;
    }
    Socket viewerEnd(ends[1]);
    beast::error_code assignError;
    pair_.assign(stream_protocol(), ends[0], assignError);
    if (assignError) {
        Socket ownEnd(ends[0]);  // released with it
        Close();
        return;
    }
    if (!context_.handOff.Push(std::move(viewerEnd), slot_.Address())) {
        Close();
        return;
    }
    webSocket_.binary(true);
    // Each piece read from the server goes out as one frame in one write; split into the
    // library's default 4 KiB frames, a screen update cost a system call per 4 KiB.
    webSocket_.auto_fragment(false);
    ReadBrowser();
    ReadPair();
}

void WebSocketBridge::ReadBrowser() {
    webSocket_.async_read(fromBrowser_, beast::bind_front_handler(&WebSocketBridge::OnBrowserMessage,
                                                                  shared_from_this()));
}

void WebSocketBridge::OnBrowserMessage(beast::error_code error, std::size_t) {
    if (error || closing_) {
        Close();
        return;
    }
    boost::asio::async_write(pair_, fromBrowser_.data(),
                             beast::bind_front_handler(&WebSocketBridge::OnPairWritten, shared_from_this()));
}

void WebSocketBridge::OnPairWritten(beast::error_code error, std::size_t bytes) {
    if (error || closing_) {
        Close();
        return;
    }
    fromBrowser_.consume(bytes);
    ReadBrowser();
}

void WebSocketBridge::ReadPair() {
    pair_.async_read_some(boost::asio::buffer(fromServer_),
                          beast::bind_front_handler(&WebSocketBridge::OnPairData, shared_from_this()));
}

void WebSocketBridge::OnPairData(beast::error_code error, std::size_t bytes) {
    if (error || closing_) {
        Close();
        return;
    }
    webSocket_.async_write(boost::asio::buffer(fromServer_.data(), bytes),
                           beast::bind_front_handler(&WebSocketBridge::OnBrowserWritten, shared_from_this()));
}

void WebSocketBridge::OnBrowserWritten(beast::error_code error, std::size_t) {
    if (error || closing_) {
        Close();
        return;
    }
    ReadPair();
}

void WebSocketBridge::Close() {
    if (closing_) return;
    closing_ = true;
    beast::error_code ignored;
    // The server's end sees the end of its stream and closes the viewer's connection.
    pair_.shutdown(stream_protocol::socket::shutdown_both, ignored);
    pair_.close(ignored);
    if (webSocket_.is_open()) {
        webSocket_.async_close(websocket::close_code::normal,
                               [self = shared_from_this()](beast::error_code) {
                                   beast::error_code closeError;
                                   beast::get_lowest_layer(self->webSocket_).socket().close(closeError);
                               });
    } else {
        beast::get_lowest_layer(webSocket_).socket().close(ignored);
    }
}

}  // namespace tessmirel::platform
