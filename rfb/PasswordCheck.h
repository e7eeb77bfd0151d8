#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "crypto/DesCipher.h"

namespace tessmirel {

// The process's one DES key schedule and the cipher lock that is held around each password check.
struct SharedCipher {
    DesCipher cipher;
    std::mutex cipherLock;
};

// True when `response` is `challenge` encrypted with the password key (the password's first
// eight bytes, zero-filled), as RFB password authentication computes it.
bool VerifyChallengeResponse(const std::uint8_t response[16], const std::uint8_t challenge[16],
                             std::string_view password, SharedCipher& shared);

}  // namespace tessmirel
