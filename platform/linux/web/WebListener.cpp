#include "platform/linux/web/WebListener.h"

#include <chrono>
#include <list>
#include <thread>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/linux/web/HttpSession.h"
#include "platform/linux/web/ViewerHandOff.h"
#include "platform/linux/web/WebContext.h"

namespace tessmirel::platform {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Accepts on one address for as long as the listener runs; every connection beyond the limits
// (in all, and from one browser's address) is closed at once.
class Acceptor {
public:
    Acceptor(asio::io_context& io, WebContext& context) : acceptor_(io), retry_(io), context_(context) {}

    bool Open(const std::string& address, std::uint16_t port, std::string& error) {
        boost::system::error_code code;
        asio::ip::address ip = asio::ip::make_address(address, code);
        if (code) {
            error = "not a numeric address: " + address;
            return false;
        }
        tcp::endpoint endpoint(ip, port);
        if (acceptor_.open(endpoint.protocol(), code) ||
            acceptor_.set_option(asio::socket_base::reuse_address(true), code) ||
            (ip.is_v6() && acceptor_.set_option(asio::ip::v6_only(!ip.is_unspecified()), code)) ||
            acceptor_.bind(endpoint, code) || acceptor_.listen(asio::socket_base::max_listen_connections, code)) {
            error = address + " port " + std::to_string(port) + ": " + code.message();
            return false;
        }
        return true;
    }

    std::uint16_t Port() const {
        boost::system::error_code code;
        tcp::endpoint endpoint = acceptor_.local_endpoint(code);
        return code ? 0 : endpoint.port();
    }

    void AcceptNext() {
        acceptor_.async_accept([this](boost::system::error_code code, tcp::socket socket) {
            if (code == asio::error::operation_aborted || !acceptor_.is_open()) return;
            if (code) {
                // Out of descriptors or memory: the connection stays queued and the listener
                // readable, so accepting again at once would only spin. Try again shortly.
                retry_.expires_after(kRetryDelay);
                retry_.async_wait([this](boost::system::error_code waitCode) {
                    if (!waitCode && acceptor_.is_open()) AcceptNext();
                });
                return;
            }
            // Named as the RFB listener names its peers (an IPv4 browser on a dual-stack socket
            // as IPv4), so the per-address share and the password guard count one host once.
            std::string address = PeerAddressTextOf(socket.native_handle());
            if (context_.HasRoomFor(address))
                std::make_shared<HttpSession>(std::move(socket), context_, std::move(address))->Start();
            // else: the socket is closed as it goes out of scope.
            AcceptNext();
        });
    }

private:
    static constexpr std::chrono::milliseconds kRetryDelay{50};
    tcp::acceptor acceptor_;
    asio::steady_timer retry_;
    WebContext& context_;
};

}  // namespace

// Destroyed in reverse order: the thread has ended by then, the acceptors close, the I/O context
// destroys every session (closing its sockets, so that a handshake in progress ends), and only
// then does the hand-off thread stop.
struct WebListener::Running {
    Running(const Config& config, WebViewerSink& sink)
        : handOff(sink, config.limits.waitingViewers),
          context{WebRoot(config.root), config.limits, sink, handOff, 0, {}} {}

    ViewerHandOff handOff;
    WebContext context;
    asio::io_context io{1};
    std::list<Acceptor> acceptors;
    std::thread thread;
};

WebListener::WebListener(Config config, WebViewerSink& sink) : config_(std::move(config)), sink_(sink) {}

WebListener::~WebListener() { Stop(); }

bool WebListener::Start(std::string& error) {
    if (running_) return true;
    auto running = std::make_unique<Running>(config_, sink_);
    for (const std::string& address : config_.addresses) {
        Acceptor& acceptor = running->acceptors.emplace_back(running->io, running->context);
        if (!acceptor.Open(address, config_.port, error)) return false;
    }
    for (Acceptor& acceptor : running->acceptors) acceptor.AcceptNext();
    asio::io_context& io = running->io;
    running->thread = std::thread([&io] {
        auto work = asio::make_work_guard(io);
        io.run();
    });
    running_ = std::move(running);
    return true;
}

void WebListener::Stop() {
    if (!running_) return;
    running_->io.stop();
    if (running_->thread.joinable()) running_->thread.join();
    running_.reset();
}

std::uint16_t WebListener::Port() const {
    if (!running_ || running_->acceptors.empty()) return 0;
    return running_->acceptors.front().Port();
}

}  // namespace tessmirel::platform
