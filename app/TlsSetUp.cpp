#include "app/TlsSetUp.h"

#include <cstdio>

#include "platform/Socket.h"
#include "platform/linux/tls/GnuTlsChannels.h"
#include "platform/linux/tls/TlsCertificate.h"

namespace tessmirel {

std::unique_ptr<platform::TlsChannels> SetUpTls(const CommandLine& line, const std::string& home,
                                                std::string& error) {
    if (line.protocol != ProtocolMode::Modern || line.tls == "off") return nullptr;
    std::string certificate = line.tlsCertificate;
    std::string key = line.tlsKey;
    if (certificate.empty()) {
        certificate = platform::TlsCertificate::DefaultCertificatePath(home);
        key = platform::TlsCertificate::DefaultKeyPath(home);
        bool created = false;
        std::string hostName = platform::HostName().value_or("tessmirel");
        if (!platform::TlsCertificate::EnsureSelfSigned(certificate, key, hostName, created, error)) return nullptr;
        if (created) std::fprintf(stderr, "tessmirel: made a self-signed TLS certificate: %s\n", certificate.c_str());
    }
    std::unique_ptr<platform::GnuTlsChannels> channels = platform::GnuTlsChannels::Create(certificate, key, error);
    if (!channels) return nullptr;
    std::fprintf(stderr, "tessmirel: TLS certificate %s, SHA-256 fingerprint %s\n", certificate.c_str(),
                 channels->CertificateFingerprint().c_str());
    return channels;
}

}  // namespace tessmirel
