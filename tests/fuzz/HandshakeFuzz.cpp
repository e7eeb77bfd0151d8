// The viewer's handshake answers through the decoders the server uses: the version answer keeps
// the server's bytes where the reply does not reach and picks the dialect by the last digit, and
// the modern decoder takes 3.8, 3.7 and 3.4 only from their whole versions and everything else as
// 3.3, and a challenge response is accepted exactly when it is whole and equals the challenge encrypted
// under the password key (computed here independently of the check).
//
// Input: one byte giving how many reply bytes follow (0 to 15), the reply, 16 challenge bytes,
// one byte giving how many response bytes follow (0 to 16), the response, the password.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "rfb/HandshakeDecoder.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using tessmirel::fuzz::Check;
namespace ts = tessmirel;

class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t Byte() { return position_ < bytes_.size() ? bytes_[position_++] : 0; }
    std::span<const std::uint8_t> Take(std::size_t count) {
        count = std::min(count, bytes_.size() - position_);
        std::span<const std::uint8_t> taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }
    std::span<const std::uint8_t> Rest() { return Take(bytes_.size() - position_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

void CheckVersion(std::span<const std::uint8_t> reply) {
    const ts::VersionAnswer answer = ts::DecodeVersionAnswer(reply);
    for (std::size_t i = 0; i < ts::kProtocolVersionLength; ++i) {
        const char expected = i < reply.size() ? static_cast<char>(reply[i])
                                               : ts::kServerProtocolVersion[i];
        Check(answer.text[i] == expected, "the version text is not reply over server bytes");
    }
    const ts::ProtocolDialect dialect = answer.text[10] == '3'   ? ts::ProtocolDialect::Rfb33
                                        : answer.text[10] == '4' ? ts::ProtocolDialect::UltraVnc
                                                                 : ts::ProtocolDialect::Other;
    Check(answer.dialect == dialect, "the dialect is not the last digit's");

    // The modern protocol's decoder: 3.8 and 3.7 only from a whole, well-formed version of that
    // number; anything cut short or unknown is 3.3.
    const ts::VersionAnswer modern = ts::DecodeModernVersionAnswer(reply);
    const bool whole = reply.size() >= ts::kProtocolVersionLength;
    const std::string_view text(modern.text.data(), modern.text.size());
    if (modern.dialect == ts::ProtocolDialect::Rfb38) Check(whole && text == "RFB 003.008\n", "3.8 from no 3.8 answer");
    if (modern.dialect == ts::ProtocolDialect::Rfb37) Check(whole && text == "RFB 003.007\n", "3.7 from no 3.7 answer");
    if (modern.dialect == ts::ProtocolDialect::UltraVnc) Check(whole && text == "RFB 003.004\n", "3.4 from no 3.4 answer");
    Check(modern.dialect != ts::ProtocolDialect::Other, "the modern decoder left the dialect open");
}

std::array<std::uint8_t, 16> Encrypted(std::span<const std::uint8_t, 16> challenge,
                                       std::string_view password) {
    std::array<std::uint8_t, 8> key{};
    std::copy_n(password.begin(), std::min(password.size(), key.size()), key.begin());
    ts::DesCipher cipher;
    cipher.SetKey(key.data(), ts::DesCipher::kEncrypt);
    std::array<std::uint8_t, 16> out{};
    cipher.ProcessBlock(challenge.data(), out.data());
    cipher.ProcessBlock(challenge.data() + 8, out.data() + 8);
    return out;
}

ts::SharedCipher& Cipher() {
    static ts::SharedCipher shared;
    return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(std::span<const std::uint8_t>(data, size));
    CheckVersion(input.Take(input.Byte() % 16));

    std::array<std::uint8_t, 16> challenge{};
    const std::span<const std::uint8_t> challengeBytes = input.Take(16);
    std::copy(challengeBytes.begin(), challengeBytes.end(), challenge.begin());
    const std::span<const std::uint8_t> response = input.Take(input.Byte() % 17);
    const std::span<const std::uint8_t> passwordBytes = input.Rest();
    const std::string_view password(reinterpret_cast<const char*>(passwordBytes.data()),
                                    passwordBytes.size());

    const std::array<std::uint8_t, 16> expected = Encrypted(challenge, password);
    const bool matches = response.size() == 16 && std::equal(response.begin(), response.end(),
                                                             expected.begin());
    Check(ts::SecurityResponseAccepted(response, challenge, password, Cipher()) == matches,
          "a response judged against its encryption");
    Check(ts::SecurityResponseAccepted(expected, challenge, password, Cipher()),
          "the right response is refused");
    Check(ts::SecurityResponseAccepted(expected, challenge, password.substr(0, 8), Cipher()),
          "bytes beyond the eighth of the password took part");
    return 0;
}
