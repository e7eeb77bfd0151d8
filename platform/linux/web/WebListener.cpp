#include "platform/linux/web/WebListener.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <list>
#include <optional>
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
#include "platform/linux/web/WebTlsHandshakes.h"

namespace tessmirel::platform {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Accepts on one address for as long as the listener runs; every connection beyond the limits
// (in all, and from one browser's address) is closed at once.
class Acceptor {
public:
    Acceptor(asio::io_context& io, WebContext& context, WebTlsHandshakes* tls)
        : acceptor_(io), retry_(io), context_(context), tls_(tls) {}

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
            if (!context_.HasRoomFor(address)) {
                AcceptNext();  // the socket is closed as it goes out of scope
                return;
            }
            if (tls_ == nullptr) {
                std::make_shared<HttpSession>(std::move(socket), context_, std::move(address))->Start();
            } else {
                Secure(std::move(socket), std::move(address));
            }
            AcceptNext();
        });
    }

private:
    // The place is taken from the accept on, so that browsers that never finish their TLS
    // handshake count against their address's share like any other connection.
    void Secure(tcp::socket socket, std::string address) {
        auto slot = std::make_shared<ConnectionSlot>(context_, address);
        boost::system::error_code code;
        int descriptor = socket.release(code);
        if (code) return;
        asio::io_context& io = static_cast<asio::io_context&>(acceptor_.get_executor().context());
        tls_->Start(Socket(descriptor), [this, &io, slot](std::optional<Socket> plaintext) {
            if (!plaintext) return;
            // The session's plaintext end is a stream socket that asio drives as it drives TCP:
            // reads, writes, shutdown and close are the same calls for either family.
            // asio takes a descriptor of its own; the Socket's closes with it here.
            int own = fcntl(plaintext->Descriptor(), F_DUPFD_CLOEXEC, 0);
            if (own < 0) return;
            tcp::socket stream(io);
            boost::system::error_code assigned;
            stream.assign(tcp::v6(), own, assigned);
            if (assigned) {
                close(own);
                return;
            }
            plaintext.reset();
            std::make_shared<HttpSession>(std::move(stream), context_, std::move(*slot))->Start();
        });
    }

    static constexpr std::chrono::milliseconds kRetryDelay{50};
    tcp::acceptor acceptor_;
    asio::steady_timer retry_;
    WebContext& context_;
    WebTlsHandshakes* tls_;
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
    // After the I/O context, so that its threads are joined before the context (and the
    // deliveries posted on it) go.
    std::optional<WebTlsHandshakes> tls;
    std::list<Acceptor> acceptors;
    std::thread thread;
};

WebListener::WebListener(Config config, WebViewerSink& sink) : config_(std::move(config)), sink_(sink) {}

WebListener::~WebListener() { Stop(); }

bool WebListener::Start(std::string& error) {
    if (running_) return true;
    auto running = std::make_unique<Running>(config_, sink_);
    if (config_.tls != nullptr) {
        running->tls.emplace(*config_.tls, running->io,
                             static_cast<int>(std::chrono::milliseconds(config_.limits.requestTimeout).count()));
    }
    WebTlsHandshakes* tls = running->tls ? &*running->tls : nullptr;
    for (const std::string& address : config_.addresses) {
        Acceptor& acceptor = running->acceptors.emplace_back(running->io, running->context, tls);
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
