#include "platform/linux/web/HttpSession.h"

#include <chrono>
#include <iterator>
#include <string_view>
#include <utility>

#include <boost/beast/websocket.hpp>

#include "platform/linux/web/WebSocketBridge.h"

namespace tessmirel::platform {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr std::string_view kWebSocketPath = "/websockify";
constexpr std::string_view kServerName = "Tessmirel";
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::size_t kLingerBytes = 64 * 1024;

std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, WebContext& context, std::string peerAddress)
    : stream_(std::move(socket)), context_(context), slot_(context, std::move(peerAddress)),
      buffer_(context.limits.headerBytes + 1024) {}

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, WebContext& context, ConnectionSlot slot)
    : stream_(std::move(socket)), context_(context), slot_(std::move(slot)),
      buffer_(context.limits.headerBytes + 1024) {}

void HttpSession::ReadRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(context_.limits.headerBytes));
    stream_.expires_after(context_.limits.requestTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
}

void HttpSession::OnRead(beast::error_code error, std::size_t) {
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        SendStatus(http::status::request_header_fields_too_large, false);
        return;
    }
    // A browser that went away, or one that stopped half-way through its request, gets nothing.
    const bool parseError = error && error.category() == beast::error_code(http::error::bad_target).category() &&
                            error != http::error::end_of_stream && error != http::error::partial_message;
    if (error && !parseError) {
        Finish();
        return;
    }
    if (error) {
        SendStatus(http::status::bad_request, false);
        return;
    }
    Request request = parser_->release();
    if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) > context_.limits.headerCount) {
        SendStatus(http::status::request_header_fields_too_large, false);
        return;
    }
    if (beast::websocket::is_upgrade(request)) {
        Upgrade(std::move(request));
        return;
    }
    Serve(request);
}

void HttpSession::Serve(const Request& request) {
    const bool keepAlive = request.keep_alive();
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        SendStatus(http::status::method_not_allowed, false);
        return;
    }
    const bool headOnly = request.method() == http::verb::head;
    WebRoot::Resolution resolution = context_.root.Resolve(request.target());
    if (resolution.status == 302) {
        SendStatus(http::status::found, keepAlive, resolution.location, headOnly);
        return;
    }
    if (resolution.status != 200) {
        SendStatus(static_cast<http::status>(resolution.status), resolution.status == 404 && keepAlive, {},
                   headOnly);
        return;
    }
    http::file_body::value_type body;
    beast::error_code error;
    body.open(resolution.path.c_str(), beast::file_mode::scan, error);
    if (error) {
        SendStatus(http::status::not_found, keepAlive, {}, headOnly);
        return;
    }
    const auto size = body.size();
    http::response<http::file_body> response{std::piecewise_construct, std::make_tuple(std::move(body)),
                                             std::make_tuple(http::status::ok, request.version())};
    response.set(http::field::server, kServerName);
    response.set(http::field::content_type, resolution.contentType);
    response.set(http::field::cache_control, "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.content_length(size);
    response.keep_alive(keepAlive);
    if (request.method() == http::verb::head) {
        http::response<http::empty_body> head{http::status::ok, request.version()};
        head.base() = response.base();
        head.content_length(size);
        Send(std::move(head));
        return;
    }
    Send(std::move(response));
}

void HttpSession::Upgrade(Request request) {
    if (PathOf(request.target()) != kWebSocketPath) {
        SendStatus(http::status::not_found, false);
        return;
    }
    std::optional<std::string> protocol = WebSocketBridge::ChooseProtocol(request);
    if (!protocol) {
        SendStatus(http::status::bad_request, false);
        return;
    }
    if (!context_.sink.AcceptsViewers()) {
        SendStatus(http::status::service_unavailable, false);
        return;
    }
    stream_.expires_never();
    auto bridge = std::make_shared<WebSocketBridge>(stream_.release_socket(), context_, std::move(slot_));
    bridge->Accept(std::move(request), *protocol);
}

void HttpSession::SendStatus(http::status status, bool keepAlive, const std::string& location,
                             bool headOnly) {
    http::response<http::string_body> response{status, 11};
    response.set(http::field::server, kServerName);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    if (!location.empty()) response.set(http::field::location, location);
    if (status == http::status::method_not_allowed) response.set(http::field::allow, "GET, HEAD");
    response.body() = std::to_string(static_cast<unsigned>(status)) + " " +
                      std::string(http::obsolete_reason(status)) + "\n";
    response.keep_alive(keepAlive);
    response.prepare_payload();
    if (headOnly) {
        http::response<http::empty_body> head{status, 11};
        head.base() = response.base();
        head.content_length(response.body().size());
        Send(std::move(head));
        return;
    }
    Send(std::move(response));
}

template <typename Response>
void HttpSession::Send(Response response) {
    auto held = std::make_shared<Response>(std::move(response));
    pendingResponse_ = held;
    const bool close = !held->keep_alive();
    stream_.expires_after(context_.limits.requestTimeout);
    http::async_write(stream_, *held,
                      [self = shared_from_this(), close](beast::error_code error, std::size_t) {
                          self->OnWritten(close, error);
                      });
}

void HttpSession::OnWritten(bool close, beast::error_code error) {
    pendingResponse_.reset();
    if (error || close) {
        Finish();
        return;
    }
    ReadRequest();
}

void HttpSession::Finish() {
    beast::error_code ignored;
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    // What the browser sent beyond a refused request is read and dropped for a moment before the
    // close: closing with unread bytes would reset the connection and could lose the answer.
    stream_.expires_after(kLingerTime);
    Drain();
}

void HttpSession::Drain() {
    if (drained_ >= kLingerBytes) {
        stream_.close();
        return;
    }
    stream_.async_read_some(boost::asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                self->drained_ += bytes;
                                if (error) {
                                    self->stream_.close();
                                    return;
                                }
                                self->Drain();
                            });
}

}  // namespace tessmirel::platform
