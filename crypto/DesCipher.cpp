#include "crypto/DesCipher.h"

#include <array>

#include "crypto/DesTables.h"
#include "crypto/SecureWipe.h"

namespace tessmirel {
namespace {

using des::RotateLeft;

constexpr std::uint32_t RotateRight(std::uint32_t value, int count) {
    return (value >> count) | (value << (32 - count));
}

// The 56 key bits chosen by PC-1, one per byte, C in the first 28 and D in the last 28.
std::array<std::uint8_t, 56> SelectKeyBits(const std::uint8_t key[8]) {
    std::array<std::uint8_t, 56> bits{};
    for (int j = 0; j < 56; ++j) {
        const int bit = des::kPermutedChoice1[j];
        bits[j] = (key[bit >> 3] & des::kKeyBitMask[bit & 7]) != 0 ? 1 : 0;
    }
    return bits;
}

// C and D rotated left by `total`, each counted from the selection itself.
std::array<std::uint8_t, 56> RotateHalves(const std::array<std::uint8_t, 56>& bits, int total) {
    std::array<std::uint8_t, 56> rotated{};
    for (int j = 0; j < 28; ++j) {
        rotated[j] = bits[(j + total) % 28];
        rotated[28 + j] = bits[28 + (j + total) % 28];
    }
    return rotated;
}

struct HalfSubkeys {
    std::uint32_t first = 0;   // subkey bits 1-24: groups K1 to K4
    std::uint32_t second = 0;  // subkey bits 25-48: groups K5 to K8
};

HalfSubkeys ChooseSubkey(const std::array<std::uint8_t, 56>& rotated) {
    HalfSubkeys halves;
    for (int j = 0; j < 24; ++j) {
        if (rotated[des::kPermutedChoice2[j]] != 0) halves.first |= des::kHalfSubkeyBit[j];
        if (rotated[des::kPermutedChoice2[j + 24]] != 0) halves.second |= des::kHalfSubkeyBit[j];
    }
    return halves;
}

std::uint32_t Group(std::uint32_t half, int index) { return (half >> (18 - 6 * index)) & 0x3Fu; }

// The round's subkey as the rounds XOR it in: groups K1, K3, K5, K7 against the right half
// rotated right by four, K2, K4, K6, K8 against the right half itself.
void StoreRoundKey(const HalfSubkeys& halves, std::uint32_t words[2]) {
    words[0] = (Group(halves.first, 0) << 24) | (Group(halves.first, 2) << 16) |
               (Group(halves.second, 0) << 8) | Group(halves.second, 2);
    words[1] = (Group(halves.first, 1) << 24) | (Group(halves.first, 3) << 16) |
               (Group(halves.second, 1) << 8) | Group(halves.second, 3);
}

std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void StoreBigEndian(std::uint32_t value, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

// Exchanges the bits of `mask` in `low` with those `distance` bits higher in `high`.
inline void Exchange(std::uint32_t& high, std::uint32_t& low, int distance, std::uint32_t mask) {
    const std::uint32_t work = ((high >> distance) ^ low) & mask;
    low ^= work;
    high ^= work << distance;
}

// Initial permutation; both halves come out rotated left by one bit.
inline void InitialPermutation(std::uint32_t& left, std::uint32_t& right) {
    Exchange(left, right, 4, 0x0F0F0F0Fu);
    Exchange(left, right, 16, 0x0000FFFFu);
    Exchange(right, left, 2, 0x33333333u);
    Exchange(right, left, 8, 0x00FF00FFu);
    right = RotateLeft(right, 1);
    const std::uint32_t work = (left ^ right) & 0xAAAAAAAAu;
    left ^= work;
    right ^= work;
    left = RotateLeft(left, 1);
}

// Undoes the rotation and applies the inverse of the initial permutation; the caller stores
// the halves swapped, which is the standard's final exchange.
inline void FinalPermutation(std::uint32_t& left, std::uint32_t& right) {
    right = RotateRight(right, 1);
    const std::uint32_t work = (left ^ right) & 0xAAAAAAAAu;
    left ^= work;
    right ^= work;
    left = RotateRight(left, 1);
    Exchange(left, right, 8, 0x00FF00FFu);
    Exchange(left, right, 2, 0x33333333u);
    Exchange(right, left, 16, 0x0000FFFFu);
    Exchange(right, left, 4, 0x0F0F0F0Fu);
}

inline std::uint32_t RoundFunction(std::uint32_t half, const std::uint32_t key[2]) {
    const auto& sp = des::kSubstitutePermute;
    std::uint32_t work = RotateRight(half, 4) ^ key[0];
    std::uint32_t value = sp[6][work & 0x3F] | sp[4][(work >> 8) & 0x3F] |
                          sp[2][(work >> 16) & 0x3F] | sp[0][(work >> 24) & 0x3F];
    work = half ^ key[1];
    value |= sp[7][work & 0x3F] | sp[5][(work >> 8) & 0x3F] | sp[3][(work >> 16) & 0x3F] |
             sp[1][(work >> 24) & 0x3F];
    return value;
}

}  // namespace

void DesCipher::SetKey(const std::uint8_t key[8], std::uint16_t mode) {
    std::array<std::uint8_t, 56> selected = SelectKeyBits(key);
    for (int round = 0; round < 16; ++round) {
        std::array<std::uint8_t, 56> rotated = RotateHalves(selected, des::kRotationTotals[round]);
        HalfSubkeys halves = ChooseSubkey(rotated);
        const int position = mode == kDecrypt ? 15 - round : round;
        StoreRoundKey(halves, &schedule_[2 * position]);
        SecureWipe(rotated.data(), rotated.size());
        SecureWipe(&halves, sizeof halves);
    }
    SecureWipe(selected.data(), selected.size());
}

void DesCipher::ProcessBlock(const std::uint8_t input[8], std::uint8_t output[8]) const {
    std::uint32_t left = LoadBigEndian(input);
    std::uint32_t right = LoadBigEndian(input + 4);
    InitialPermutation(left, right);
    for (int round = 0; round < 16; round += 2) {
        left ^= RoundFunction(right, &schedule_[2 * round]);
        right ^= RoundFunction(left, &schedule_[2 * round + 2]);
    }
    FinalPermutation(left, right);
    StoreBigEndian(right, output);
    StoreBigEndian(left, output + 4);
}

void DesCipher::Clear() { SecureWipe(schedule_, sizeof schedule_); }

}  // namespace tessmirel
