#include "rfb/HandshakeDecoder.h"

#include <algorithm>

namespace tessmirel {

namespace {

// The last digit of the minor version number.
constexpr std::size_t kDialectDigit = 10;

}  // namespace

VersionAnswer DecodeVersionAnswer(std::span<const std::uint8_t> received) {
    VersionAnswer answer;
    const std::size_t length = std::min(received.size(), answer.text.size());
    std::copy_n(received.begin(), length, answer.text.begin());
    if (answer.text[kDialectDigit] == '3') answer.dialect = ProtocolDialect::Rfb33;
    if (answer.text[kDialectDigit] == '4') answer.dialect = ProtocolDialect::UltraVnc;
    return answer;
}

bool SecurityResponseAccepted(std::span<const std::uint8_t> received,
                              std::span<const std::uint8_t, kChallengeLength> challenge,
                              std::string_view password, SharedCipher& cipher) {
    if (received.size() != kChallengeLength) return false;
    return VerifyChallengeResponse(received.data(), challenge.data(), password, cipher);
}

}  // namespace tessmirel
