#pragma once

#include <cstdint>
#include <span>

#include "encode/PixelFormat.h"
#include "rfb/ClientMessageDecoder.h"
#include "rfb/SocketStream.h"

namespace tessmirel {

// What a connection does with the client messages that ClientMessageReader has read whole.
// Called on the reader thread only, and only for a message whose fields have all arrived.
class ClientMessageHandler {
  public:
    virtual ~ClientMessageHandler() = default;
    // A SetPixelFormat has begun: no update may go out until its format is applied. Called
    // before the body is read, so also for one cut short.
    virtual void PixelFormatComing() = 0;
    virtual void SetPixelFormat(const PixelFormat& format) = 0;
    // The viewer's encoding list, 4 bytes a number, in its order of preference.
    virtual void SetEncodings(std::span<const std::uint8_t> list) = 0;
    virtual void UpdateRequest(const UpdateRequestMessage& request) = 0;
    virtual void KeyEvent(const KeyEventMessage& event) = 0;
    virtual void PointerEvent(const PointerEventMessage& event) = 0;
    // A ClientCutText whose fixed part has arrived: true when the handler has taken its text
    // from `stream` itself; false leaves the reader to drop it piece by piece.
    virtual bool ClientCutText(const ClientCutTextMessage& /*message*/, SocketStream& /*stream*/) {
        return false;
    }
    // A type the reader does not know, its type byte read: true when the handler has read and
    // served the whole message; false leaves only the type byte consumed.
    virtual bool OtherMessage(std::uint8_t /*type*/) { return false; }
};

}  // namespace tessmirel
