#pragma once

#include <string_view>

#include "log/DebugLog.h"
#include "platform/RandomSource.h"
#include "platform/TlsChannels.h"
#include "rfb/PasswordCheck.h"
#include "rfb/SecurityType.h"

namespace tessmirel {

// Security type 19, VeNCrypt 0.2: the viewer picks one of the offered subtypes (rfb/VeNCrypt.h),
// the stream goes on inside TLS, with the server's certificate (X509 subtypes) or anonymous,
// and then the classic password check runs inside the session when a password is asked for.
// The password is borrowed for the object's life, which ends with the handshake.
class VeNCryptSecurity final : public SecurityType {
public:
    VeNCryptSecurity(platform::TlsChannels& channels, bool passwordRequired, std::string_view password,
                     SharedCipher& cipher, platform::RandomSource* random, DebugLog& log)
        : channels_(channels),
          passwordRequired_(passwordRequired),
          password_(password),
          cipher_(cipher),
          random_(random),
          log_(log) {}

    std::uint8_t Number() const override;
    bool Guarded() const override { return passwordRequired_; }
    bool ResultIn37() const override { return true; }
    // Abandoned when the viewer speaks another VeNCrypt version, chooses no offered subtype,
    // or the TLS session cannot be made; the password check's outcome otherwise.
    SecurityOutcome Run(SocketStream& stream) override;

private:
    platform::TlsChannels& channels_;
    bool passwordRequired_;
    std::string_view password_;
    SharedCipher& cipher_;
    platform::RandomSource* random_;
    DebugLog& log_;
};

}  // namespace tessmirel
