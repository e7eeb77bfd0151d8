// The protected form's decoding on damaged text: only the exact encoding of sealed bytes decodes.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/secrets/ProtectedForm.h"

namespace tessmirel::platform {
namespace {

// 40 bytes of 0xFF: a nonce and a tag with nothing sealed, all "/" in base64.
const std::vector<std::uint8_t> kOnes(40, 0xFF);

TEST(ProtectedForm, DecodesExactlyItsOwnEncoding) {
    const std::string form = EncodeProtectedForm(kOnes);
    EXPECT_EQ(form, "tsm1:" + std::string(53, '/') + "w==");
    EXPECT_EQ(DecodeProtectedForm(form), kOnes);
}

TEST(ProtectedForm, EveryByteOutsideTheAlphabetIsRefused) {
    // The byte at 10 stands for a "/": no other byte may stand in for it.
    const std::string form = EncodeProtectedForm(kOnes);
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (c == '/') continue;
        std::string damaged = form;
        damaged[10] = c;
        const auto decoded = DecodeProtectedForm(damaged);
        EXPECT_TRUE(!decoded || *decoded != kOnes) << "byte " << byte;
        const bool inAlphabet = std::isalnum(static_cast<unsigned char>(byte)) != 0 && byte < 128;
        if (!inAlphabet && c != '+') {
            EXPECT_FALSE(decoded) << "byte " << byte;
        }
    }
}

TEST(ProtectedForm, MalformedFormsAreRefused) {
    const std::string form = EncodeProtectedForm(kOnes);
    const std::string body = form.substr(5);
    const std::string cases[] = {
        body,                                      // no marking
        "TSM1:" + body,                            // marking of another case
        form.substr(0, form.size() - 2),           // padding missing
        form + "=",                                // padding beyond the last group
        form.substr(0, form.size() - 3) + "x==",   // nonzero trailing bits
        "tsm1:" + std::string(52, 'A'),            // 39 bytes: less than a nonce and a tag
        "tsm1:",                                   // nothing
        form + " ",                                // white space
        form.substr(0, 20) + "\n" + form.substr(20),
    };
    for (const std::string& damaged : cases) EXPECT_FALSE(DecodeProtectedForm(damaged)) << damaged;
}

TEST(ProtectedForm, SealedBytesOpenOnlyWholeAndUnderTheirKey) {
    SecretKey key;
    key.bytes.fill(3);
    std::array<std::uint8_t, 24> nonce{};
    const std::vector<std::uint8_t> sealed = SealSecret("pass word", nonce, key);
    EXPECT_EQ(OpenSealedSecret(sealed, key), "pass word");
    EXPECT_FALSE(OpenSealedSecret(std::span(sealed).first(39), key));
    EXPECT_FALSE(OpenSealedSecret(std::span(sealed).first(sealed.size() - 1), key));
    SecretKey other;
    EXPECT_FALSE(OpenSealedSecret(sealed, other));
}

}  // namespace
}  // namespace tessmirel::platform
