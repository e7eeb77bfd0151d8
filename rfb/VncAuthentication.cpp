#include "rfb/VncAuthentication.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "rfb/HandshakeDecoder.h"

namespace tessmirel {

SecurityOutcome VncAuthentication::Run(SocketStream& stream) {
    std::uint8_t challenge[kChallengeLength];
    // A challenge that could be predicted would let anyone replay a recorded response.
    if (random_ == nullptr || !random_->Fill(challenge, sizeof challenge))
        return SecurityOutcome::Abandoned;
    if (stream.SendBytes(challenge, sizeof challenge) != static_cast<long>(sizeof challenge))
        return SecurityOutcome::Abandoned;

    // The response is received whole: TCP may deliver it in more than one segment.
    std::uint8_t response[kChallengeLength];
    const long received = std::max(0L, stream.ReceiveExact(response, sizeof response));
    const bool complete = received == static_cast<long>(sizeof response);
    const bool accepted = SecurityResponseAccepted(
        std::span<const std::uint8_t>(response, static_cast<std::size_t>(received)),
        std::span<const std::uint8_t, kChallengeLength>(challenge), password_, cipher_);
    std::memset(challenge, 0, sizeof challenge);
    std::memset(response, 0, sizeof response);
    // Only an answer counts: a viewer that leaves before answering has guessed nothing.
    if (!complete) return SecurityOutcome::Abandoned;
    return accepted ? SecurityOutcome::Accepted : SecurityOutcome::Refused;
}

}  // namespace tessmirel
