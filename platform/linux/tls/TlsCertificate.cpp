#include "platform/linux/tls/TlsCertificate.h"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace tessmirel::platform {

namespace {

struct PrivateKeyDeleter {
    void operator()(gnutls_x509_privkey_int* key) const { gnutls_x509_privkey_deinit(key); }
};
struct CertificateDeleter {
    void operator()(gnutls_x509_crt_int* certificate) const { gnutls_x509_crt_deinit(certificate); }
};
using PrivateKey = std::unique_ptr<gnutls_x509_privkey_int, PrivateKeyDeleter>;
using Certificate = std::unique_ptr<gnutls_x509_crt_int, CertificateDeleter>;

// PEM text exported by GnuTLS, freed with gnutls_free.
struct ExportedText {
    gnutls_datum_t datum{nullptr, 0};
    ~ExportedText() { gnutls_free(datum.data); }
};

std::string Reason(const char* step, int code) {
    return std::string(step) + ": " + gnutls_strerror(code);
}

bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Writes `text` to `path` through a temporary file in the same folder, created with `mode`
// (never widened by the umask, which only narrows), synced and renamed into place.
bool WriteFileAtomically(const std::string& path, const gnutls_datum_t& text, mode_t mode,
                         std::string& error) {
    std::string temporary = path + ".new";
    unlink(temporary.c_str());
    int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (descriptor < 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    bool written = fchmod(descriptor, mode) == 0;
    for (std::size_t done = 0; written && done < text.size;) {
        ssize_t put = write(descriptor, text.data + done, text.size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) written = false;
        else done += static_cast<std::size_t>(put);
    }
    written = written && fsync(descriptor) == 0;
    int closed = close(descriptor);
    if (!written || closed != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool MakeKey(PrivateKey& key, std::string& error) {
    gnutls_x509_privkey_t raw = nullptr;
    int code = gnutls_x509_privkey_init(&raw);
    if (code < 0) return error = Reason("key", code), false;
    key.reset(raw);
    // RSA of the "medium" security level (2048 bits): every VeNCrypt viewer takes it.
    unsigned bits = gnutls_sec_param_to_pk_bits(GNUTLS_PK_RSA, GNUTLS_SEC_PARAM_MEDIUM);
    code = gnutls_x509_privkey_generate(raw, GNUTLS_PK_RSA, bits, 0);
    if (code < 0) return error = Reason("key generation", code), false;
    return true;
}

bool AddNames(gnutls_x509_crt_t certificate, const std::string& hostName, std::string& error) {
    int code = gnutls_x509_crt_set_dn_by_oid(certificate, GNUTLS_OID_X520_COMMON_NAME, 0,
                                             hostName.data(), static_cast<unsigned>(hostName.size()));
    if (code < 0) return error = Reason("certificate name", code), false;
    std::vector<std::string> names{hostName};
    if (hostName != "localhost") names.emplace_back("localhost");
    for (const std::string& name : names) {
        code = gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_DNSNAME, name.data(),
                                                    static_cast<unsigned>(name.size()), GNUTLS_FSAN_APPEND);
        if (code < 0) return error = Reason("certificate name", code), false;
    }
    const std::array<std::uint8_t, 4> loopback4{127, 0, 0, 1};
    std::array<std::uint8_t, 16> loopback6{};
    loopback6[15] = 1;
    code = gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_IPADDRESS, loopback4.data(), 4,
                                                GNUTLS_FSAN_APPEND);
    if (code >= 0) {
        code = gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_IPADDRESS, loopback6.data(), 16,
                                                    GNUTLS_FSAN_APPEND);
    }
    if (code < 0) return error = Reason("certificate address", code), false;
    return true;
}

bool MakeCertificate(gnutls_x509_privkey_t key, const std::string& hostName, Certificate& result,
                     std::string& error) {
    gnutls_x509_crt_t raw = nullptr;
    int code = gnutls_x509_crt_init(&raw);
    if (code < 0) return error = Reason("certificate", code), false;
    result.reset(raw);
    std::array<std::uint8_t, 16> serial{};
    code = gnutls_rnd(GNUTLS_RND_NONCE, serial.data(), serial.size());
    serial[0] &= 0x7f;  // a positive serial number
    std::time_t now = std::time(nullptr);
    if (code >= 0) code = gnutls_x509_crt_set_version(raw, 3);
    if (code >= 0) code = gnutls_x509_crt_set_serial(raw, serial.data(), serial.size());
    if (code >= 0) code = gnutls_x509_crt_set_activation_time(raw, now - 3600);
    if (code >= 0) code = gnutls_x509_crt_set_expiration_time(raw, now + 10L * 366 * 24 * 3600);
    if (code >= 0) code = gnutls_x509_crt_set_key(raw, key);
    // Its own authority, so that a viewer can be given this very file as the one it trusts.
    if (code >= 0) code = gnutls_x509_crt_set_basic_constraints(raw, 1, -1);
    if (code >= 0) {
        code = gnutls_x509_crt_set_key_usage(
            raw, GNUTLS_KEY_DIGITAL_SIGNATURE | GNUTLS_KEY_KEY_ENCIPHERMENT | GNUTLS_KEY_KEY_CERT_SIGN);
    }
    if (code >= 0) code = gnutls_x509_crt_set_key_purpose_oid(raw, GNUTLS_KP_TLS_WWW_SERVER, 0);
    if (code < 0) return error = Reason("certificate", code), false;
    if (!AddNames(raw, hostName, error)) return false;
    code = gnutls_x509_crt_sign2(raw, raw, key, GNUTLS_DIG_SHA256, 0);
    if (code < 0) return error = Reason("certificate signature", code), false;
    return true;
}

}  // namespace

std::string TlsCertificate::DefaultCertificatePath(const std::string& home) {
    return home + "tls-certificate.pem";
}

std::string TlsCertificate::DefaultKeyPath(const std::string& home) { return home + "tls-key.pem"; }

bool TlsCertificate::EnsureSelfSigned(const std::string& certificatePath, const std::string& keyPath,
                                      const std::string& hostName, bool& created, std::string& error) {
    created = false;
    bool haveCertificate = Exists(certificatePath);
    bool haveKey = Exists(keyPath);
    if (haveCertificate && haveKey) return true;
    if (haveCertificate != haveKey) {
        error = (haveKey ? certificatePath : keyPath) + " is missing beside " +
                (haveKey ? keyPath : certificatePath) + "; remove the other one to have both made anew";
        return false;
    }
    PrivateKey key;
    Certificate certificate;
    if (!MakeKey(key, error) || !MakeCertificate(key.get(), hostName, certificate, error)) return false;
    ExportedText keyText;
    ExportedText certificateText;
    int code = gnutls_x509_privkey_export2(key.get(), GNUTLS_X509_FMT_PEM, &keyText.datum);
    if (code >= 0) code = gnutls_x509_crt_export2(certificate.get(), GNUTLS_X509_FMT_PEM, &certificateText.datum);
    if (code < 0) return error = Reason("export", code), false;
    // The key first: a certificate without its key would be refused at the next start.
    if (!WriteFileAtomically(keyPath, keyText.datum, 0600, error)) return false;
    if (!WriteFileAtomically(certificatePath, certificateText.datum, 0644, error)) {
        unlink(keyPath.c_str());
        return false;
    }
    created = true;
    return true;
}

std::string TlsCertificate::Fingerprint(const std::string& certificatePath, std::string& error) {
    gnutls_datum_t text{nullptr, 0};
    int code = gnutls_load_file(certificatePath.c_str(), &text);
    if (code < 0) return error = Reason(certificatePath.c_str(), code), std::string();
    ExportedText owned;
    owned.datum = text;
    gnutls_x509_crt_t raw = nullptr;
    code = gnutls_x509_crt_init(&raw);
    if (code < 0) return error = Reason("certificate", code), std::string();
    Certificate certificate(raw);
    code = gnutls_x509_crt_import(raw, &text, GNUTLS_X509_FMT_PEM);
    if (code < 0) return error = Reason(certificatePath.c_str(), code), std::string();
    std::array<unsigned char, 32> digest{};
    std::size_t size = digest.size();
    code = gnutls_x509_crt_get_fingerprint(raw, GNUTLS_DIG_SHA256, digest.data(), &size);
    if (code < 0) return error = Reason("fingerprint", code), std::string();
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        if (i > 0) hex += ':';
        hex += pair;
    }
    return hex;
}

}  // namespace tessmirel::platform
