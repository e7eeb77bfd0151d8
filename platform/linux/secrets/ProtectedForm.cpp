#include "platform/linux/secrets/ProtectedForm.h"

#include <sodium.h>

namespace tessmirel::platform {

namespace {

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;
constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
static_assert(SecretKey::kSize == crypto_secretbox_KEYBYTES);
static_assert(crypto_secretbox_NONCEBYTES == 24);

// libsodium's decoder maps some bytes above 0x7F onto letters of the alphabet (0xAC reads as
// "/"), so a damaged form could pass for a whole one. Every character is checked here first.
bool OnlyBase64Characters(std::string_view text) {
    for (char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '+' && c != '/' && c != '=') return false;
    }
    return true;
}

}  // namespace

bool HasProtectedMarking(std::string_view text) {
    return text.substr(0, kProtectedMarking.size()) == kProtectedMarking;
}

std::optional<std::vector<std::uint8_t>> DecodeProtectedForm(std::string_view text) {
    if (!HasProtectedMarking(text)) return std::nullopt;
    std::string_view encoded = text.substr(kProtectedMarking.size());
    if (!OnlyBase64Characters(encoded)) return std::nullopt;
    std::vector<std::uint8_t> sealed(encoded.size() / 4 * 3 + 3);
    std::size_t sealedSize = 0;
    const char* end = nullptr;
    // Strict: every character must belong to the encoding, or the text is damaged.
    if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr,
                          &sealedSize, &end, kBase64) != 0 ||
        end != encoded.data() + encoded.size() || sealedSize < kOverhead)
        return std::nullopt;
    sealed.resize(sealedSize);
    return sealed;
}

std::string EncodeProtectedForm(std::span<const std::uint8_t> sealed) {
    std::string text(sodium_base64_encoded_len(sealed.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64);
    text.pop_back();  // the terminator that the encoder writes
    return std::string(kProtectedMarking) + text;
}

std::vector<std::uint8_t> SealSecret(std::string_view plain, std::span<const std::uint8_t, 24> nonce,
                                     const SecretKey& key) {
    std::vector<std::uint8_t> sealed(kOverhead + plain.size());
    std::copy(nonce.begin(), nonce.end(), sealed.begin());
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          sealed.data(), key.bytes.data());
    return sealed;
}

std::optional<std::string> OpenSealedSecret(std::span<const std::uint8_t> sealed,
                                            const SecretKey& key) {
    if (sealed.size() < kOverhead) return std::nullopt;
    const std::size_t plainSize = sealed.size() - kOverhead;
    std::vector<unsigned char> plain(plainSize + 1);
    if (crypto_secretbox_open_easy(plain.data(), sealed.data() + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, sealed.data(),
                                   key.bytes.data()) != 0)
        return std::nullopt;
    std::string result(reinterpret_cast<const char*>(plain.data()), plainSize);
    sodium_memzero(plain.data(), plain.size());
    return result;
}

}  // namespace tessmirel::platform
