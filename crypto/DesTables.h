#pragma once

// Constant tables of DES (FIPS 46-3) in the form DesCipher uses them. Internal to crypto/.

#include <array>
#include <cstdint>

namespace tessmirel::des {

// Mask of the key bit that DES numbers j + 1 within its byte. DES proper tests that bit with
// 0x80 >> j; RFB password authentication takes the bits of every key byte in mirrored order,
// so the first bit of a byte is its least significant one and the parity bit (the eighth) its
// most significant one.
inline constexpr std::array<std::uint16_t, 8> kKeyBitMask = {1, 2, 4, 8, 16, 32, 64, 128};

// Permuted Choice 1, as bit indices counted from 0.
inline constexpr std::array<std::uint8_t, 56> kPermutedChoice1 = {
    56, 48, 40, 32, 24, 16, 8,  0,  57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42,
    34, 26, 18, 10, 2,  59, 51, 43, 35, 62, 54, 46, 38, 30, 22, 14, 6,  61, 53,
    45, 37, 29, 21, 13, 5,  60, 52, 44, 36, 28, 20, 12, 4,  27, 19, 11, 3};

// Left rotations of C and D before each round, as running totals of the schedule
// 1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1.
inline constexpr std::array<std::uint8_t, 16> kRotationTotals = {1,  2,  4,  6,  8,  10, 12, 14,
                                                                 15, 17, 19, 21, 23, 25, 27, 28};

// Permuted Choice 2, as bit indices counted from 0.
inline constexpr std::array<std::uint8_t, 48> kPermutedChoice2 = {
    13, 16, 10, 23, 0,  4,  2,  27, 14, 5,  20, 9,  22, 18, 11, 3,  25, 7,  15, 6,  26, 19, 12, 1,
    40, 51, 30, 36, 46, 54, 29, 39, 50, 44, 32, 47, 43, 48, 38, 55, 33, 52, 45, 41, 49, 35, 28, 31};

// The positions of the 24 bits of each half subkey, first bit highest.
inline constexpr std::array<std::uint32_t, 24> kHalfSubkeyBit = [] {
    std::array<std::uint32_t, 24> masks{};
    for (int i = 0; i < 24; ++i) masks[i] = std::uint32_t{0x800000} >> i;
    return masks;
}();

// The eight S-boxes: row from the first and last of six input bits, column from the middle four.
inline constexpr std::uint8_t kSBox[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// The permutation P applied to the S-box outputs: output bit i + 1 is input bit kPermutation[i]
// (bits numbered from 1, the most significant first).
inline constexpr std::uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                                  26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                                  3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint32_t RotateLeft(std::uint32_t value, int count) {
    return (value << count) | (value >> (32 - count));
}

constexpr std::uint32_t Permute(std::uint32_t value) {
    std::uint32_t result = 0;
    for (int i = 0; i < 32; ++i) {
        const std::uint32_t bit = (value >> (32 - kPermutation[i])) & 1u;
        result |= bit << (31 - i);
    }
    return result;
}

// Entry b of table n: S-box n + 1 of the 6-bit input b, placed in that box's nibble (box 1 in
// bits 31-28), passed through P and rotated left by one bit, the orientation in which the
// rounds keep their halves.
inline constexpr auto kSubstitutePermute = [] {
    std::array<std::array<std::uint32_t, 64>, 8> tables{};
    for (int box = 0; box < 8; ++box) {
        for (int input = 0; input < 64; ++input) {
            const int row = ((input >> 4) & 2) | (input & 1);
            const int column = (input >> 1) & 15;
            const std::uint32_t nibble = kSBox[box][row][column];
            const std::uint32_t placed = nibble << (28 - 4 * box);
            tables[box][input] = RotateLeft(Permute(placed), 1);
        }
    }
    return tables;
}();

}  // namespace tessmirel::des
