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

VersionAnswer DecodeModernVersionAnswer(std::span<const std::uint8_t> received) {
    VersionAnswer answer;
    answer.text = kModernServerProtocolVersion;
    const std::size_t length = std::min(received.size(), answer.text.size());
    std::copy_n(received.begin(), length, answer.text.begin());
    answer.dialect = ProtocolDialect::Rfb33;
    static constexpr std::string_view kPrefix = "RFB 003.00";
    if (length < answer.text.size() || std::string_view(answer.text.data(), kPrefix.size()) != kPrefix ||
        answer.text[11] != '\n')
        return answer;
    switch (answer.text[kDialectDigit]) {
        case '8': answer.dialect = ProtocolDialect::Rfb38; break;
        case '7': answer.dialect = ProtocolDialect::Rfb37; break;
        case '4': answer.dialect = ProtocolDialect::UltraVnc; break;
        default: break;
    }
    return answer;
}

bool SecurityResponseAccepted(std::span<const std::uint8_t> received,
                              std::span<const std::uint8_t, kChallengeLength> challenge,
                              std::string_view password, SharedCipher& cipher) {
    if (received.size() != kChallengeLength) return false;
    return VerifyChallengeResponse(received.data(), challenge.data(), password, cipher);
}

}  // namespace tessmirel
