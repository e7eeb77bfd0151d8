#pragma once

#include <optional>
#include <string>

#include "platform/Socket.h"

namespace tessmirel::platform {

// What a TLS session proves to the viewer: the server's certificate (VeNCrypt's X509 types, the
// web listener's HTTPS), or nothing (VeNCrypt's TLS types: encrypted, but the viewer cannot
// tell this server from another one on the path).
enum class TlsMode { Certificate, Anonymous };

// TLS for viewers' connections. A secured session's plaintext comes back as one end of a local
// stream socket pair, whose other end a pump thread of the channels' own carries to and from the
// TLS session; so everything above reads and writes an ordinary socket (its waits, whole sends
// and shutdowns behave as on TCP). Thread-safe: each viewer's handshake thread may call Secure().
class TlsChannels {
public:
    virtual ~TlsChannels() = default;

    // The server side of a TLS handshake on `socket`, within `timeoutMilliseconds`. On success the
    // plaintext socket: the pump owns `socket` from now on and closes both as soon as either side
    // closes, or shuts down. On failure nullopt and the reason in `error`; `socket` is closed.
    virtual std::optional<Socket> Secure(Socket socket, TlsMode mode, int timeoutMilliseconds,
                                         std::string& error) = 0;
    // The SHA-256 fingerprint of the server's certificate in colon-separated hex pairs, so that a
    // person can compare it with what a viewer shows.
    virtual std::string CertificateFingerprint() const = 0;
};

}  // namespace tessmirel::platform
