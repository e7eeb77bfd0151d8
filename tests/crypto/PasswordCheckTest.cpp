#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rfb/PasswordCheck.h"

// libvncclient exports its VNC-authentication DES without declaring it in a public header.
extern "C" void rfbClientEncryptBytes(unsigned char* bytes, char* passwd);

namespace tessmirel {
namespace {

using Challenge = std::array<std::uint8_t, 16>;

Challenge RandomChallenge(std::mt19937& random) {
    Challenge challenge{};
    for (auto& byte : challenge) byte = static_cast<std::uint8_t>(random());
    return challenge;
}

// The response a libvncclient viewer sends for `challenge` when the user types `password`.
Challenge ViewerResponse(const Challenge& challenge, const std::string& password) {
    Challenge response = challenge;
    std::string copy = password;
    rfbClientEncryptBytes(response.data(), copy.data());
    return response;
}

// The empty password is tested on its own below: its key, all zeros, is a DES weak key that
// libvncclient's libgcrypt backend refuses, and it then sends the challenge back unencrypted.
const std::string kPasswords[] = {"a", "secret", "12345678", "longer than eight",
                                  "\x7f\x80\xff pass"};

class PasswordCheckTest : public ::testing::TestWithParam<std::string> {
protected:
    SharedCipher shared;
    std::mt19937 random{static_cast<std::uint32_t>(std::hash<std::string>{}(GetParam()))};
};

TEST_P(PasswordCheckTest, AcceptsWhatLibvncclientComputes) {
    for (int i = 0; i < 20; ++i) {
        const Challenge challenge = RandomChallenge(random);
        const Challenge response = ViewerResponse(challenge, GetParam());
        EXPECT_TRUE(VerifyChallengeResponse(response.data(), challenge.data(), GetParam(), shared));
    }
}

TEST_P(PasswordCheckTest, RefusesEverySingleBitError) {
    const Challenge challenge = RandomChallenge(random);
    const Challenge response = ViewerResponse(challenge, GetParam());
    for (int bit = 0; bit < 128; ++bit) {
        Challenge forged = response;
        forged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(VerifyChallengeResponse(forged.data(), challenge.data(), GetParam(), shared))
            << "bit " << bit;
    }
}

TEST_P(PasswordCheckTest, RefusesAnotherPassword) {
    const Challenge challenge = RandomChallenge(random);
    const Challenge response = ViewerResponse(challenge, GetParam() + "x");
    const bool sameKey = GetParam().size() >= 8;  // the extra byte lies past the key
    EXPECT_EQ(VerifyChallengeResponse(response.data(), challenge.data(), GetParam(), shared),
              sameKey);
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordCheckTest, ::testing::ValuesIn(kPasswords));

TEST(PasswordCheckKeyTest, OnlyTheFirstEightBytesCount) {
    SharedCipher shared;
    std::mt19937 random(1);
    const Challenge challenge = RandomChallenge(random);
    const Challenge response = ViewerResponse(challenge, "abcdefgh");
    EXPECT_TRUE(VerifyChallengeResponse(response.data(), challenge.data(), "abcdefghXYZ", shared));
    EXPECT_TRUE(VerifyChallengeResponse(response.data(), challenge.data(), "abcdefgh", shared));
    EXPECT_FALSE(VerifyChallengeResponse(response.data(), challenge.data(), "abcdefg", shared));
}

TEST(PasswordCheckKeyTest, EmptyPasswordIsTheAllZeroKey) {
    SharedCipher shared;
    // Standard DES of the zero block under the zero key, twice: both blocks are encrypted alone.
    const Challenge challenge{};
    const Challenge response = {0x8C, 0xA6, 0x4D, 0xE9, 0xC1, 0xB1, 0x23, 0xA7,
                                0x8C, 0xA6, 0x4D, 0xE9, 0xC1, 0xB1, 0x23, 0xA7};
    EXPECT_TRUE(VerifyChallengeResponse(response.data(), challenge.data(), "", shared));
    // Echoing the challenge, which a viewer that failed to set the weak key sends, is refused.
    EXPECT_FALSE(VerifyChallengeResponse(challenge.data(), challenge.data(), "", shared));
}

// Checks on several threads share one schedule; the cipher lock keeps each check's SetKey and
// blocks together, so every thread's own correct response is still accepted.
TEST(PasswordCheckConcurrencyTest, ConcurrentChecksEachSeeTheirOwnKey) {
    SharedCipher shared;
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    // The viewer's side is computed beforehand, on this thread: libvncclient's own DES is not
    // safe to start from several threads at once.
    std::vector<std::string> passwords;
    std::vector<Challenge> challenges, responses;
    for (int t = 0; t < kThreads; ++t) {
        std::mt19937 random(static_cast<std::uint32_t>(100 + t));
        passwords.push_back("pw" + std::to_string(t));
        challenges.push_back(RandomChallenge(random));
        responses.push_back(ViewerResponse(challenges.back(), passwords.back()));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (!VerifyChallengeResponse(responses[t].data(), challenges[t].data(), passwords[t], shared)) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace tessmirel
