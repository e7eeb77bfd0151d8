#pragma once

#include <gnutls/gnutls.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/TlsChannels.h"
#include "platform/linux/tls/TlsPump.h"

namespace tessmirel::platform {

// TlsChannels through GnuTLS: the certificate mode with the server's certificate and key, the
// anonymous mode with ephemeral Diffie-Hellman. Owns every pump it started; destruction shuts
// them all down and waits for them.
class GnuTlsChannels final : public TlsChannels {
public:
    // Loads the PEM files; nullopt with the reason in `error` when they do not make a usable
    // certificate and key.
    static std::unique_ptr<GnuTlsChannels> Create(const std::string& certificatePath, const std::string& keyPath,
                                                  std::string& error);
    ~GnuTlsChannels() override;

    std::optional<Socket> Secure(Socket socket, TlsMode mode, int timeoutMilliseconds,
                                 std::string& error) override;
    std::string CertificateFingerprint() const override { return fingerprint_; }
    // Pumps still running (for tests).
    std::size_t ActivePumps();

private:
    GnuTlsChannels() = default;
    // Drops the pumps that have ended; under pumpsLock_.
    void ReapFinished();

    gnutls_certificate_credentials_t certificate_ = nullptr;
    gnutls_anon_server_credentials_t anonymous_ = nullptr;
    gnutls_priority_t certificatePriority_ = nullptr;
    gnutls_priority_t anonymousPriority_ = nullptr;
    std::string fingerprint_;
    std::mutex pumpsLock_;  // guards pumps_
    std::vector<std::unique_ptr<TlsPump>> pumps_;
};

}  // namespace tessmirel::platform
