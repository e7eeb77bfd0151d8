#include "platform/linux/tls/GnuTlsChannels.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstdint>

#include "platform/linux/tls/TlsCertificate.h"

namespace tessmirel::platform {

namespace {

// Anonymous key exchange exists only up to TLS 1.2; a viewer that offers 1.3 as well is then
// met at 1.2.
constexpr const char* kAnonymousPriority = "NORMAL:-VERS-TLS1.3:+ANON-DH:+ANON-ECDH:%SERVER_PRECEDENCE";
constexpr const char* kCertificatePriority = "NORMAL";

std::string Reason(const char* step, int code) { return std::string(step) + ": " + gnutls_strerror(code); }

// GnuTLS's own sends may raise SIGPIPE when a viewer has gone; these never do, so a viewer that
// leaves in the middle of a record ends only its own session.
ssize_t PushWithoutSignal(gnutls_transport_ptr_t transport, const giovec_t* pieces, int count) {
    msghdr message{};
    message.msg_iov = reinterpret_cast<iovec*>(const_cast<giovec_t*>(pieces));
    message.msg_iovlen = static_cast<std::size_t>(count);
    return sendmsg(static_cast<int>(reinterpret_cast<std::intptr_t>(transport)), &message, MSG_NOSIGNAL);
}

struct SessionDeleter {
    void operator()(gnutls_session_int* session) const { gnutls_deinit(session); }
};

}  // namespace

std::unique_ptr<GnuTlsChannels> GnuTlsChannels::Create(const std::string& certificatePath,
                                                       const std::string& keyPath, std::string& error) {
    std::unique_ptr<GnuTlsChannels> channels(new GnuTlsChannels());
    int code = gnutls_certificate_allocate_credentials(&channels->certificate_);
    if (code >= 0) {
        code = gnutls_certificate_set_x509_key_file(channels->certificate_, certificatePath.c_str(), keyPath.c_str(),
                                                    GNUTLS_X509_FMT_PEM);
        if (code < 0) {
            error = Reason((certificatePath + " with " + keyPath).c_str(), code);
            return nullptr;
        }
    }
    if (code >= 0) code = gnutls_anon_allocate_server_credentials(&channels->anonymous_);
    if (code >= 0) code = gnutls_anon_set_server_known_dh_params(channels->anonymous_, GNUTLS_SEC_PARAM_MEDIUM);
    if (code >= 0) code = gnutls_priority_init(&channels->certificatePriority_, kCertificatePriority, nullptr);
    if (code >= 0) code = gnutls_priority_init(&channels->anonymousPriority_, kAnonymousPriority, nullptr);
    if (code < 0) {
        error = Reason("TLS set-up", code);
        return nullptr;
    }
    channels->fingerprint_ = TlsCertificate::Fingerprint(certificatePath, error);
    if (channels->fingerprint_.empty()) return nullptr;
    return channels;
}

GnuTlsChannels::~GnuTlsChannels() {
    {
        std::lock_guard<std::mutex> lock(pumpsLock_);
        for (auto& pump : pumps_) pump->Shutdown();
    }
    pumps_.clear();  // each pump's destructor waits for its thread
    if (anonymousPriority_ != nullptr) gnutls_priority_deinit(anonymousPriority_);
    if (certificatePriority_ != nullptr) gnutls_priority_deinit(certificatePriority_);
    if (anonymous_ != nullptr) gnutls_anon_free_server_credentials(anonymous_);
    if (certificate_ != nullptr) gnutls_certificate_free_credentials(certificate_);
}

std::optional<Socket> GnuTlsChannels::Secure(Socket socket, TlsMode mode, int timeoutMilliseconds,
                                             std::string& error) {
    gnutls_session_t raw = nullptr;
    int code = gnutls_init(&raw, GNUTLS_SERVER);
    if (code < 0) {
        error = Reason("TLS session", code);
        return std::nullopt;
    }
    // Owned here until the pump takes it over.
    std::unique_ptr<gnutls_session_int, SessionDeleter> owned(raw);
    gnutls_session_t session = raw;
    if (mode == TlsMode::Anonymous) {
        code = gnutls_priority_set(session, anonymousPriority_);
        if (code >= 0) code = gnutls_credentials_set(session, GNUTLS_CRD_ANON, anonymous_);
    } else {
        code = gnutls_priority_set(session, certificatePriority_);
        if (code >= 0) code = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, certificate_);
        gnutls_certificate_server_set_request(session, GNUTLS_CERT_IGNORE);
    }
    if (code < 0) {
        error = Reason("TLS session", code);
        return std::nullopt;
    }
    gnutls_transport_set_int(session, socket.Descriptor());
    gnutls_transport_set_vec_push_function(session, PushWithoutSignal);
    gnutls_handshake_set_timeout(session, static_cast<unsigned>(std::max(timeoutMilliseconds, 1)));
    do {
        code = gnutls_handshake(session);
    } while (code < 0 && !gnutls_error_is_fatal(code));
    if (code < 0) {
        error = Reason("TLS handshake", code);
        return std::nullopt;
    }
    auto pump = std::make_unique<TlsPump>(owned.release(), std::move(socket));
    std::optional<Socket> plaintext = pump->Start(error);
    if (!plaintext) return std::nullopt;
    std::lock_guard<std::mutex> lock(pumpsLock_);
    ReapFinished();
    pumps_.push_back(std::move(pump));
    return plaintext;
}

std::size_t GnuTlsChannels::ActivePumps() {
    std::lock_guard<std::mutex> lock(pumpsLock_);
    ReapFinished();
    return pumps_.size();
}

void GnuTlsChannels::ReapFinished() {
    std::erase_if(pumps_, [](const std::unique_ptr<TlsPump>& pump) { return pump->Finished(); });
}

}  // namespace tessmirel::platform
