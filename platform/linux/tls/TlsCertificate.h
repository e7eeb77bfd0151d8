#pragma once

#include <string>

namespace tessmirel::platform {

// The server's certificate and private key as PEM files. Without files of the user's own, the
// server makes a self-signed certificate once and keeps it in its home, so that a viewer that
// has accepted its fingerprint meets the same one at every start.
class TlsCertificate {
public:
    // Where the home keeps the certificate it made (`home` ends with "/").
    static std::string DefaultCertificatePath(const std::string& home);
    static std::string DefaultKeyPath(const std::string& home);

    // Makes a new key and a self-signed certificate for `hostName` (also valid for localhost and
    // the loopback addresses, ten years) unless both files exist already. The key is written
    // readable by its owner alone, whatever the umask; neither file is ever half written (each
    // goes to a temporary name first). `created` says whether it made them. False with the
    // reason in `error` when they cannot be made, or when only one of the two exists.
    static bool EnsureSelfSigned(const std::string& certificatePath, const std::string& keyPath,
                                 const std::string& hostName, bool& created, std::string& error);

    // The SHA-256 fingerprint of the first certificate of a PEM file, in colon-separated
    // upper-case hex pairs; empty with the reason in `error` when it cannot be read.
    static std::string Fingerprint(const std::string& certificatePath, std::string& error);
};

}  // namespace tessmirel::platform
