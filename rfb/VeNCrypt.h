#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessmirel {

// VeNCrypt (security type 19, version 0.2): the viewer and the server agree on a subtype, then
// the connection goes on inside TLS, with the classic password check or none. The values and
// their decoding; the socket code moves the bytes. Every function accepts any bytes.
inline constexpr std::uint8_t kSecurityTypeVeNCrypt = 19;

enum class VeNCryptSubtype : std::uint32_t {
    Plain = 256,
    TlsNone = 257,
    TlsVnc = 258,
    TlsPlain = 259,
    X509None = 260,
    X509Vnc = 261,
    X509Plain = 262,
};

// The server's version message, 0.2.
inline constexpr std::array<std::uint8_t, 2> kVeNCryptVersion = {0, 2};
// After the viewer's version: 0 when the server goes on with it, anything else ends it.
inline constexpr std::uint8_t kVeNCryptVersionAccepted = 0;
inline constexpr std::uint8_t kVeNCryptVersionRefused = 0xff;
// After the viewer's choice of a TLS subtype: the server starts TLS.
inline constexpr std::uint8_t kVeNCryptStartTls = 1;

// What a subtype asks of the connection.
struct VeNCryptPlan {
    bool certificate = false;  // X509: the server proves itself with its certificate
    bool password = false;     // the classic password check runs inside TLS
};

// The subtypes offered, most secure first: the certificate types before the anonymous ones,
// each with the password check when the server asks for a password and without it otherwise.
// The password types that send the password itself (Plain, TLSPlain, X509Plain) are never
// offered: the server has no user names, and a classic password must not leave the viewer.
std::vector<VeNCryptSubtype> VeNCryptOffer(bool passwordRequired);

// The subtype list message: a count byte, then the subtypes as 32-bit big-endian words.
std::vector<std::uint8_t> EncodeVeNCryptOffer(std::span<const VeNCryptSubtype> offer);

// Whether the viewer's 2-byte version answer is one the server speaks (0.2).
bool VeNCryptVersionSupported(std::span<const std::uint8_t> received);

// The viewer's 4-byte choice, when it arrived whole and names an offered subtype.
std::optional<VeNCryptSubtype> DecodeVeNCryptChoice(std::span<const std::uint8_t> received,
                                                    std::span<const VeNCryptSubtype> offer);

VeNCryptPlan PlanOf(VeNCryptSubtype subtype);

}  // namespace tessmirel
