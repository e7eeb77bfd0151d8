#pragma once

#include <cstdint>

namespace tessmirel {

// DES (FIPS 46-3), one 8-byte block at a time with no chaining, with the bits of every key byte
// taken in mirrored order: the variant behind RFB password authentication. Table-driven.
//
// The key schedule is the object's state. SetKey() and the ProcessBlock() calls that rely on it
// must not interleave with another caller's SetKey(): callers share one cipher under a lock of
// their own (see rfb/PasswordCheck.h).
class DesCipher {
public:
    static constexpr std::uint16_t kEncrypt = 0;
    static constexpr std::uint16_t kDecrypt = 1;

    // Mode 1 prepares decryption, any other value encryption. Replaces the whole schedule.
    void SetKey(const std::uint8_t key[8], std::uint16_t mode);
    // Input and output may be the same buffer: the block is read whole before anything is written.
    void ProcessBlock(const std::uint8_t input[8], std::uint8_t output[8]) const;
    // Zeroes the schedule, which holds everything needed to recover the key.
    void Clear();

private:
    std::uint32_t schedule_[32] = {};
};

}  // namespace tessmirel
