#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/linux/web/WebContext.h"

namespace tessmirel::platform {

// One browser's HTTP connection: reads each request within the limits, answers it with a file,
// a redirect or an error, and hands a WebSocket upgrade at /websockify over to a WebSocketBridge.
// A request that breaks a limit or cannot be parsed gets its error status and the connection
// ends. Lives on the listener's thread, owned by its pending operations.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, WebContext& context, std::string peerAddress);
    // A connection whose place was taken already, as the HTTPS front takes it at the accept.
    HttpSession(boost::asio::ip::tcp::socket socket, WebContext& context, ConnectionSlot slot);
    void Start() { ReadRequest(); }

private:
    using Request = boost::beast::http::request<boost::beast::http::empty_body>;

    void ReadRequest();
    void OnRead(boost::beast::error_code error, std::size_t bytes);
    void Serve(const Request& request);
    void Upgrade(Request request);
    // A short text answer; for a HEAD request (`headOnly`) its header alone, with the length the
    // text would have, since a body after a HEAD answer would be read as the next answer.
    void SendStatus(boost::beast::http::status status, bool keepAlive, const std::string& location = {},
                    bool headOnly = false);
    template <typename Response>
    void Send(Response response);
    void OnWritten(bool close, boost::beast::error_code error);
    void Finish();
    void Drain();

    boost::beast::tcp_stream stream_;
    WebContext& context_;
    ConnectionSlot slot_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
    std::shared_ptr<void> pendingResponse_;
    std::array<char, 4096> scratch_{};
    std::size_t drained_ = 0;
};

}  // namespace tessmirel::platform
