#include "rfb/PasswordCheck.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "crypto/SecureWipe.h"

namespace tessmirel {
namespace {

// The password's first eight bytes, zero-filled behind a shorter one.
std::array<std::uint8_t, 8> PasswordKey(std::string_view password) {
    std::array<std::uint8_t, 8> key{};
    const std::size_t length = std::min(password.size(), key.size());
    for (std::size_t i = 0; i < length; ++i) key[i] = static_cast<std::uint8_t>(password[i]);
    return key;
}

// Looks at every byte whatever the earlier ones held, so the time taken tells an attacker
// nothing about how much of a forged response was right.
bool EqualInConstantTime(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < size; ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

bool VerifyChallengeResponse(const std::uint8_t response[16], const std::uint8_t challenge[16],
                             std::string_view password, SharedCipher& shared) {
    std::array<std::uint8_t, 8> key = PasswordKey(password);
    std::array<std::uint8_t, 16> expected{};
    std::copy(challenge, challenge + expected.size(), expected.begin());
    {
        // One schedule serves the whole process; another check must not replace it between
        // SetKey and the second block.
        std::lock_guard<std::mutex> lock(shared.cipherLock);
        shared.cipher.SetKey(key.data(), DesCipher::kEncrypt);
        shared.cipher.ProcessBlock(expected.data(), expected.data());
        shared.cipher.ProcessBlock(expected.data() + 8, expected.data() + 8);
        shared.cipher.Clear();
    }
    const bool accepted = EqualInConstantTime(expected.data(), response, expected.size());
    SecureWipe(key.data(), key.size());
    SecureWipe(expected.data(), expected.size());
    return accepted;
}

}  // namespace tessmirel
