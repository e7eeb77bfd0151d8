#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/secrets/KeyFile.h"

namespace tessmirel::platform {

// The stored password's protected form and the secretbox around it, apart from the key file:
// "tsm1:" then the standard base64 (with padding) of a 24-byte nonce and the sealed text (the
// 16-byte tag, then the cipher text). Pure functions over bytes; safe on any input.

inline constexpr std::string_view kProtectedMarking = "tsm1:";

// Whether the text carries the marking.
bool HasProtectedMarking(std::string_view text);

// The sealed bytes (nonce, tag, cipher text) of a protected form; nullopt when the marking is
// missing, the base64 is not strict (a character outside the alphabet, missing or extra padding,
// nonzero trailing bits) or the bytes are too few for a nonce and a tag. A form that decodes is
// exactly EncodeProtectedForm of its bytes.
std::optional<std::vector<std::uint8_t>> DecodeProtectedForm(std::string_view text);
// The protected form of sealed bytes.
std::string EncodeProtectedForm(std::span<const std::uint8_t> sealed);

// The sealed bytes of `plain` under `key` with the given 24-byte nonce.
std::vector<std::uint8_t> SealSecret(std::string_view plain, std::span<const std::uint8_t, 24> nonce,
                                     const SecretKey& key);
// The plain text of sealed bytes; nullopt when they are too short or do not open under `key`.
std::optional<std::string> OpenSealedSecret(std::span<const std::uint8_t> sealed,
                                            const SecretKey& key);

}  // namespace tessmirel::platform
