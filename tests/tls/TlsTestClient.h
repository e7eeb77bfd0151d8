#pragma once

#include <gnutls/gnutls.h>

#include <string>

namespace tessmirel::test {

// The viewer's side of a TLS session over a connected descriptor, through GnuTLS's client API:
// anonymous, or checking the server's certificate against a trusted PEM file and a host name.
class TlsTestClient {
public:
    TlsTestClient(int descriptor, bool anonymous, const std::string& trustedFile = {});
    ~TlsTestClient();
    TlsTestClient(const TlsTestClient&) = delete;
    TlsTestClient& operator=(const TlsTestClient&) = delete;

    // The handshake; false with GnuTLS's reason in `error`.
    bool Handshake(std::string& error);
    // After the handshake with a trusted file: the verification status (0 is trusted).
    unsigned VerifyStatus(const std::string& hostName);
    bool SendAll(const std::string& bytes);
    // Receives exactly `length` bytes; fewer when the session ends first.
    std::string ReceiveExact(std::size_t length);
    // One receive: bytes, 0 at the end of the session, a negative GnuTLS code on failure.
    long ReceiveSome(char* buffer, std::size_t length);

private:
    int descriptor_;
    gnutls_session_t session_ = nullptr;
    gnutls_certificate_credentials_t certificate_ = nullptr;
    gnutls_anon_client_credentials_t anonymous_ = nullptr;
};

}  // namespace tessmirel::test
