#include "tests/tls/TlsTestClient.h"

#include <unistd.h>

namespace tessmirel::test {

TlsTestClient::TlsTestClient(int descriptor, bool anonymous, const std::string& trustedFile)
    : descriptor_(descriptor) {
    gnutls_init(&session_, GNUTLS_CLIENT);
    if (anonymous) {
        gnutls_anon_allocate_client_credentials(&anonymous_);
        gnutls_priority_set_direct(session_, "NORMAL:+ANON-ECDH:+ANON-DH", nullptr);
        gnutls_credentials_set(session_, GNUTLS_CRD_ANON, anonymous_);
    } else {
        gnutls_certificate_allocate_credentials(&certificate_);
        if (!trustedFile.empty()) {
            gnutls_certificate_set_x509_trust_file(certificate_, trustedFile.c_str(), GNUTLS_X509_FMT_PEM);
        }
        gnutls_set_default_priority(session_);
        gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, certificate_);
    }
    gnutls_transport_set_int(session_, descriptor_);
    gnutls_handshake_set_timeout(session_, 20000);
}

TlsTestClient::~TlsTestClient() {
    gnutls_deinit(session_);
    if (certificate_ != nullptr) gnutls_certificate_free_credentials(certificate_);
    if (anonymous_ != nullptr) gnutls_anon_free_client_credentials(anonymous_);
    close(descriptor_);
}

bool TlsTestClient::Handshake(std::string& error) {
    int code;
    do {
        code = gnutls_handshake(session_);
    } while (code < 0 && !gnutls_error_is_fatal(code));
    if (code < 0) error = gnutls_strerror(code);
    return code >= 0;
}

unsigned TlsTestClient::VerifyStatus(const std::string& hostName) {
    unsigned status = ~0u;
    if (gnutls_certificate_verify_peers3(session_, hostName.c_str(), &status) < 0) return ~0u;
    return status;
}

bool TlsTestClient::SendAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent = gnutls_record_send(session_, bytes.data() + done, bytes.size() - done);
        if (sent == GNUTLS_E_AGAIN || sent == GNUTLS_E_INTERRUPTED) continue;
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

long TlsTestClient::ReceiveSome(char* buffer, std::size_t length) {
    ssize_t got;
    do {
        got = gnutls_record_recv(session_, buffer, length);
    } while (got == GNUTLS_E_AGAIN || got == GNUTLS_E_INTERRUPTED);
    return static_cast<long>(got);
}

std::string TlsTestClient::ReceiveExact(std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        long got = ReceiveSome(bytes.data() + done, length - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace tessmirel::test
