#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "rfb/ConnectionServices.h"
#include "rfb/SocketStream.h"

namespace tessmirel {

// What a dialect may use of the connection it belongs to.
struct DialectContext {
    const ConnectionServices& services;
    SocketStream& stream;
    // Keeps each outgoing message whole (the connection's).
    std::mutex& sendLock;
    // Writes updatesEnabled under the connection's formatLock; never called inside sendLock.
    std::function<void(bool)> setUpdatesEnabled;
    std::function<void()> close;
    std::function<bool()> isAlive;
};

// Where the connections of the viewers' dialects differ, and nothing else: how the ClientInit
// byte is received, how an update goes on the wire (and what is logged about it), and the
// messages beyond the standard ones. One is chosen per connection by the version exchange; the
// connection (rfb/ClientConnection.h) does all the rest alike.
class ConnectionDialect {
  public:
    using UpdateParts = std::span<const std::span<const std::uint8_t>>;

    virtual ~ConnectionDialect() = default;
    // The ClientInit byte into `flag`; false when it did not arrive.
    virtual bool ReceiveClientInit(std::uint8_t& flag) = 0;
    // On the sender thread, under sendLock: `head` (the message header, with the rectangle
    // header of a whole-screen update), then the bytes of `parts` one after another. True when
    // it went out whole; every failure has closed the connection.
    virtual bool TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) = 0;
    // True when a closed connection reads no further message byte.
    virtual bool ReadsOnlyWhileAlive() const { return false; }
    // A message type the standard dispatcher did not know, its type byte read: true when the
    // dialect read and served it.
    virtual bool HandleOtherMessage(std::uint8_t /*messageType*/) { return false; }

  protected:
    static std::size_t PartsSize(UpdateParts parts) {
        std::size_t size = 0;
        for (const auto& part : parts) size += part.size();
        return size;
    }
    // SocketStream::SendWhole() of `head` and then every part, as one stream; `afterHead`
    // runs once the head is out. The no-progress limit holds for each send on its own, and a
    // part only starts once the one before it went out whole.
    static SocketStream::SendEnd SendUpdateParts(SocketStream& stream,
                                                 std::span<const std::uint8_t> head,
                                                 UpdateParts parts, bool reportWaits,
                                                 const std::function<void()>& afterHead = nullptr) {
        const std::span<const std::uint8_t> first =
            parts.empty() ? std::span<const std::uint8_t>{} : parts[0];
        SocketStream::SendEnd end = stream.SendWhole(head, first, reportWaits, afterHead);
        for (std::size_t i = 1; i < parts.size() && end == SocketStream::SendEnd::Sent; ++i)
            end = stream.SendWhole({}, parts[i], reportWaits);
        return end;
    }
};

}  // namespace tessmirel
