#include "rfb/VeNCryptSecurity.h"

#include <array>
#include <vector>

#include "rfb/VeNCrypt.h"
#include "rfb/VncAuthentication.h"

namespace tessmirel {

namespace {

// The TLS handshake's own bound; the whole handshake's deadline (server/HandshakeRunner) still
// holds around it.
constexpr int kTlsHandshakeMilliseconds = 20000;

}  // namespace

std::uint8_t VeNCryptSecurity::Number() const { return kSecurityTypeVeNCrypt; }

SecurityOutcome VeNCryptSecurity::Run(SocketStream& stream) {
    if (!stream.SendAll(kVeNCryptVersion)) return SecurityOutcome::Abandoned;
    std::array<std::uint8_t, 2> version{};
    if (stream.ReceiveExact(version.data(), version.size()) != 2) return SecurityOutcome::Abandoned;
    if (!VeNCryptVersionSupported(version)) {
        stream.SendU8(kVeNCryptVersionRefused);
        log_.Write("#TLS: viewer speaks VeNCrypt " + std::to_string(version[0]) + "." + std::to_string(version[1]) +
                   ", not 0.2\n");
        return SecurityOutcome::Abandoned;
    }
    std::vector<VeNCryptSubtype> offer = VeNCryptOffer(passwordRequired_);
    if (!stream.SendU8(kVeNCryptVersionAccepted) || !stream.SendAll(EncodeVeNCryptOffer(offer))) {
        return SecurityOutcome::Abandoned;
    }
    std::array<std::uint8_t, 4> choice{};
    if (stream.ReceiveExact(choice.data(), choice.size()) != 4) return SecurityOutcome::Abandoned;
    std::optional<VeNCryptSubtype> subtype = DecodeVeNCryptChoice(choice, offer);
    if (!subtype) {
        stream.SendU8(0);
        log_.Write("#TLS: viewer chose a VeNCrypt subtype that was not offered\n");
        return SecurityOutcome::Abandoned;
    }
    if (!stream.SendU8(kVeNCryptStartTls)) return SecurityOutcome::Abandoned;
    const VeNCryptPlan plan = PlanOf(*subtype);
    std::string error;
    bool secured = stream.Rewrap([&](platform::Socket socket) {
        return channels_.Secure(std::move(socket),
                                plan.certificate ? platform::TlsMode::Certificate : platform::TlsMode::Anonymous,
                                kTlsHandshakeMilliseconds, error);
    });
    if (!secured) {
        log_.Write("#TLS: " + error + "\n");
        return SecurityOutcome::Abandoned;
    }
    if (!plan.password) return SecurityOutcome::Accepted;
    VncAuthentication authentication(password_, cipher_, random_);
    return authentication.Run(stream);
}

}  // namespace tessmirel
