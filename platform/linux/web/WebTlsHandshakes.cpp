#include "platform/linux/web/WebTlsHandshakes.h"

#include <fcntl.h>

#include <string>
#include <system_error>

#include <boost/asio/post.hpp>

namespace tessmirel::platform {

bool WebTlsHandshakes::Start(Socket socket, Delivery deliver) {
    std::lock_guard<std::mutex> lock(handshakesLock_);
    if (stopping_) return false;
    // Threads of finished handshakes are joined here, so that their number stays bounded by the
    // connections the listener admits.
    for (auto it = handshakes_.begin(); it != handshakes_.end();) {
        if (it->finished) {
            it->thread.join();
            it = handshakes_.erase(it);
        } else {
            ++it;
        }
    }
    Handshake& handshake = handshakes_.emplace_back();
    handshake.wake = Socket(fcntl(socket.Descriptor(), F_DUPFD_CLOEXEC, 0));
    try {
        handshake.thread = std::thread([this, &handshake, socket = std::move(socket), deliver = std::move(deliver)]() mutable {
            Run(handshake, std::move(socket), std::move(deliver));
        });
    } catch (const std::system_error&) {
        handshakes_.pop_back();
        return false;
    }
    return true;
}

void WebTlsHandshakes::Run(Handshake& handshake, Socket socket, Delivery deliver) {
    std::string error;
    std::optional<Socket> plaintext =
        channels_.Secure(std::move(socket), TlsMode::Certificate, timeoutMilliseconds_, error);
    {
        std::lock_guard<std::mutex> lock(handshakesLock_);
        handshake.wake.Release();
        handshake.finished = true;
    }
    // The delivery, and the place it holds, move to the listener's thread; if the listener stops
    // first, they end with its I/O context there.
    boost::asio::post(io_, [deliver = std::move(deliver), plaintext = std::move(plaintext)]() mutable {
        deliver(std::move(plaintext));
    });
}

void WebTlsHandshakes::Stop() {
    std::list<Handshake> ending;
    {
        std::lock_guard<std::mutex> lock(handshakesLock_);
        stopping_ = true;
        for (Handshake& handshake : handshakes_) {
            if (!handshake.finished) handshake.wake.ShutdownBoth();
        }
        ending.splice(ending.end(), handshakes_);
    }
    for (Handshake& handshake : ending) {
        if (handshake.thread.joinable()) handshake.thread.join();
    }
}

}  // namespace tessmirel::platform
