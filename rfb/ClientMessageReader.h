#pragma once

#include <cstdint>
#include <optional>

#include "log/DebugLog.h"
#include "rfb/ClientMessageDecoder.h"
#include "rfb/ClientMessageHandler.h"
#include "rfb/SocketStream.h"

namespace tessmirel {

// The dispatch of client messages: reads one message from the stream, writes its log line, and
// hands what it says to the handler. Types 0 to 6, and the 3.4 dialect's messages that are read
// whole and ignored. Every message is acted on only when its fields have all arrived; every
// length is bounded by the decoder before it sizes anything.
//
// Used by the connection's reader thread only.
class ClientMessageReader {
  public:
    ClientMessageReader(SocketStream& stream, DebugLog& log, ClientMessageHandler& handler)
        : stream_(stream), log_(log), handler_(handler) {}

    // Reads and serves one message; reports the type byte. False for an unknown type, of which
    // only the type byte was consumed, or when the type byte did not arrive.
    bool ReadOne(std::uint8_t& messageType);

  private:
    // Receives the fixed part of a message of `type` whole and decodes it; nullopt for an
    // unknown type or when it did not arrive (the connection is closed by then).
    std::optional<ClientMessage> ReceiveBody(std::uint8_t type);
    void ReadPixelFormat();
    void ReadEncodings();

    SocketStream& stream_;
    DebugLog& log_;
    ClientMessageHandler& handler_;
};

}  // namespace tessmirel
