#pragma once

#include <cstdint>

#include "rfb/SocketStream.h"

namespace tessmirel {

// How a security type's exchange ended.
enum class SecurityOutcome {
    Accepted,
    Refused,    // the viewer answered, wrongly
    Abandoned,  // no answer came (the viewer left, or the server could not run the exchange);
                // closed
};

// One security type of the RFB handshake: the exchange that follows the server's choice of it
// (3.3) or the viewer's (3.7 and 3.8), up to but not including the SecurityResult word, which
// the connection sends because its form depends on the version. A type that takes the stream
// over (a TLS tunnel, as VeNCrypt's) adds itself here and in OfferedSecurityTypes() without
// changing the handshake around it.
//
// Used on the handshake thread only; one object per connection.
class SecurityType {
  public:
    virtual ~SecurityType() = default;
    // The number on the wire (RFC 6143: 1 None, 2 VNC Authentication).
    virtual std::uint8_t Number() const = 0;
    // Whether a wrong answer counts as a guess against the password guard.
    virtual bool Guarded() const = 0;
    // Whether a 3.7 viewer gets a SecurityResult after this type (3.8 always gets one).
    virtual bool ResultIn37() const = 0;
    virtual SecurityOutcome Run(SocketStream& stream) = 0;
};

}  // namespace tessmirel
