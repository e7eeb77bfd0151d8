#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "crypto/DesCipher.h"

namespace tessmirel {
namespace {

using Block = std::array<std::uint8_t, 8>;

Block FromHex(const std::string& hex) {
    Block block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return block;
}

std::uint8_t ReverseBits(std::uint8_t byte) {
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (byte & (1u << bit)) reversed |= static_cast<std::uint8_t>(0x80u >> bit);
    }
    return reversed;
}

// The cipher takes the bits of each key byte in mirrored order: a standard DES key becomes
// this cipher's key by reversing every byte.
Block MirrorKey(const Block& standardKey) {
    Block key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = ReverseBits(standardKey[i]);
    return key;
}

Block Encrypt(const Block& key, const Block& plain) {
    DesCipher cipher;
    cipher.SetKey(key.data(), DesCipher::kEncrypt);
    Block out{};
    cipher.ProcessBlock(plain.data(), out.data());
    return out;
}

Block Decrypt(const Block& key, const Block& encrypted) {
    DesCipher cipher;
    cipher.SetKey(key.data(), DesCipher::kDecrypt);
    Block out{};
    cipher.ProcessBlock(encrypted.data(), out.data());
    return out;
}

Block RandomBlock(std::mt19937& random) {
    Block block{};
    for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
    return block;
}

struct KnownAnswer {
    const char* key;  // standard DES key, FIPS bit order
    const char* plain;
    const char* encrypted;
};

// NIST SP 800-17 known-answer tests (variable plaintext, variable key, permutation and
// substitution tables) and the classic worked examples of FIPS 46 DES.
constexpr KnownAnswer kKnownAnswers[] = {
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "2000000000000000", "2E8653104F3834EA"},
    {"0101010101010101", "1000000000000000", "4BD388FF6CD81D4F"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"0201010101010101", "0000000000000000", "4615AA1D33E72F10"},
    {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"1007103489988020", "0000000000000000", "0C0CC00C83EA48FD"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
};

class DesKnownAnswerTest : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(DesKnownAnswerTest, EqualsStandardDesWithMirroredKeyBytes) {
    const Block key = MirrorKey(FromHex(GetParam().key));
    const Block plain = FromHex(GetParam().plain);
    const Block encrypted = FromHex(GetParam().encrypted);
    EXPECT_EQ(Encrypt(key, plain), encrypted);
    EXPECT_EQ(Decrypt(key, encrypted), plain);
}

INSTANTIATE_TEST_SUITE_P(Nist, DesKnownAnswerTest, ::testing::ValuesIn(kKnownAnswers));

TEST(DesCipherTest, AllZeroKeyNeedsNoMirroring) {
    const Block zero{};
    EXPECT_EQ(Encrypt(zero, zero), FromHex("8CA64DE9C1B123A7"));
}

TEST(DesCipherTest, DecryptionUndoesEncryptionForRandomKeysAndBlocks) {
    std::mt19937 random(46);
    for (int i = 0; i < 200; ++i) {
        const Block key = RandomBlock(random);
        const Block plain = RandomBlock(random);
        const Block encrypted = Encrypt(key, plain);
        EXPECT_NE(encrypted, plain);
        EXPECT_EQ(Decrypt(key, encrypted), plain);
    }
}

TEST(DesCipherTest, MostSignificantBitOfKeyBytesNeverMatters) {
    std::mt19937 random(3);
    for (int i = 0; i < 100; ++i) {
        const Block key = RandomBlock(random);
        Block flipped = key;
        const std::uint8_t msbs = static_cast<std::uint8_t>(random() | 1u);  // at least one
        for (int byte = 0; byte < 8; ++byte) {
            if (msbs & (1u << byte)) flipped[byte] ^= 0x80;
        }
        // Equal results over many blocks, in both directions, mean equal schedules.
        for (int block = 0; block < 8; ++block) {
            const Block plain = RandomBlock(random);
            EXPECT_EQ(Encrypt(key, plain), Encrypt(flipped, plain));
            EXPECT_EQ(Decrypt(key, plain), Decrypt(flipped, plain));
        }
    }
}

TEST(DesCipherTest, LeastSignificantBitOfEveryKeyByteMatters) {
    std::mt19937 random(5);
    const Block key = RandomBlock(random);
    const Block plain = RandomBlock(random);
    const Block reference = Encrypt(key, plain);
    for (int byte = 0; byte < 8; ++byte) {
        Block changed = key;
        changed[byte] ^= 0x01;
        EXPECT_NE(Encrypt(changed, plain), reference) << "key byte " << byte;
    }
}

TEST(DesCipherTest, InPlaceEqualsSeparateBuffers) {
    std::mt19937 random(8);
    for (const std::uint16_t mode : {DesCipher::kEncrypt, DesCipher::kDecrypt}) {
        DesCipher cipher;
        const Block key = RandomBlock(random);
        cipher.SetKey(key.data(), mode);
        for (int i = 0; i < 50; ++i) {
            const Block input = RandomBlock(random);
            Block separate{};
            cipher.ProcessBlock(input.data(), separate.data());
            Block inPlace = input;
            cipher.ProcessBlock(inPlace.data(), inPlace.data());
            EXPECT_EQ(inPlace, separate);
        }
    }
}

TEST(DesCipherTest, SetKeyReplacesTheWholeSchedule) {
    std::mt19937 random(13);
    const Block first = RandomBlock(random);
    const Block second = RandomBlock(random);
    const Block plain = RandomBlock(random);
    DesCipher cipher;
    cipher.SetKey(first.data(), DesCipher::kDecrypt);
    cipher.SetKey(second.data(), DesCipher::kEncrypt);
    Block out{};
    cipher.ProcessBlock(plain.data(), out.data());
    EXPECT_EQ(out, Encrypt(second, plain));
}

}  // namespace
}  // namespace tessmirel
