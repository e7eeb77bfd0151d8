#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/linux/web/WebContext.h"

namespace tessmirel::platform {

// One browser viewer: the WebSocket on one side, one end of a socket pair on the other (the
// other end goes to the sink as the viewer's socket). Binary messages from the browser are
// written to the pair as they come; what the server writes to the pair goes back as binary
// messages. Each direction waits for its write before it reads more, so a slow side holds the
// other back instead of filling memory. When either side ends, both are closed. Lives on the
// listener's thread, owned by its pending operations.
class WebSocketBridge : public std::enable_shared_from_this<WebSocketBridge> {
public:
    using Request = boost::beast::http::request<boost::beast::http::empty_body>;

    WebSocketBridge(boost::asio::ip::tcp::socket socket, WebContext& context, ConnectionSlot slot);

    // The subprotocol to answer with: "binary" when the browser offers it, empty when it offers
    // none (websockify's older clients); nullopt when it offers only others.
    static std::optional<std::string> ChooseProtocol(const Request& request);
    void Accept(Request request, const std::string& protocol);

private:
    void OnAccepted(boost::beast::error_code error);
    void ReadBrowser();
    void OnBrowserMessage(boost::beast::error_code error, std::size_t bytes);
    void OnPairWritten(boost::beast::error_code error, std::size_t bytes);
    void ReadPair();
    void OnPairData(boost::beast::error_code error, std::size_t bytes);
    void OnBrowserWritten(boost::beast::error_code error, std::size_t bytes);
    void Close();

    boost::beast::websocket::stream<boost::beast::tcp_stream> webSocket_;
    boost::asio::local::stream_protocol::socket pair_;
    WebContext& context_;
    ConnectionSlot slot_;
    boost::beast::flat_buffer fromBrowser_;
    std::array<std::uint8_t, 64 * 1024> fromServer_{};
    bool closing_ = false;
};

}  // namespace tessmirel::platform
