#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "rfb/PasswordCheck.h"

namespace tessmirel {

// The viewer's answers during the handshake as values: its protocol version, its response to
// the password challenge and its ClientInit flag. The socket code receives the bytes and hands
// them over; every function here is pure but for the shared cipher, and accepts any bytes.

inline constexpr std::size_t kProtocolVersionLength = 12;
// The version the server sends: "RFB 003.006\n".
inline constexpr std::array<char, kProtocolVersionLength> kServerProtocolVersion = {
    'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '6', '\n'};
// The version the modern protocol sends: "RFB 003.008\n".
inline constexpr std::array<char, kProtocolVersionLength> kModernServerProtocolVersion = {
    'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'};
inline constexpr std::size_t kChallengeLength = 16;

// What the last digit of the viewer's minor version selects.
enum class ProtocolDialect {
    Rfb33,     // "3": the basic connection, logged as protocol 3.3
    UltraVnc,  // "4": the extended connection of the 3.4 dialect
    Other,     // anything else: the basic connection, with no line logged
    Rfb37,     // modern protocol only: RFB 3.7, the security-type list without a result for None
    Rfb38,     // modern protocol only: RFB 3.8, the security-type list and a result with a reason
};

// True for the versions that choose their security type from a list.
inline bool ChoosesSecurityType(ProtocolDialect dialect) {
    return dialect == ProtocolDialect::Rfb37 || dialect == ProtocolDialect::Rfb38;
}

struct VersionAnswer {
    // The server's own version overwritten by the reply's first bytes: positions the reply does
    // not reach keep the server's bytes.
    std::array<char, kProtocolVersionLength> text = kServerProtocolVersion;
    ProtocolDialect dialect = ProtocolDialect::Other;
};

// `received` is what one receive delivered; bytes beyond the first 12 are ignored.
VersionAnswer DecodeVersionAnswer(std::span<const std::uint8_t> received);
// The answer to "RFB 003.008\n": a whole "RFB 003.00N\n" of version 3.8, 3.7, 3.4 or 3.3 is
// that version; anything else (a later or unknown version, or bytes that are no version)
// is taken as 3.3, the version every viewer can fall back to. Positions the reply does not reach
// keep the modern server's bytes in the text, but a reply cut short is never taken for 3.8.
VersionAnswer DecodeModernVersionAnswer(std::span<const std::uint8_t> received);

// Whether the viewer's response to `challenge` is accepted: only when all 16 bytes arrived and
// they are the challenge encrypted under the password key. `received` is what arrived, whole or
// cut short.
bool SecurityResponseAccepted(std::span<const std::uint8_t> received,
                              std::span<const std::uint8_t, kChallengeLength> challenge,
                              std::string_view password, SharedCipher& cipher);

// The shared flag of ClientInit: any nonzero byte means shared.
inline bool ClientInitShared(std::uint8_t flag) { return flag != 0; }

}  // namespace tessmirel
