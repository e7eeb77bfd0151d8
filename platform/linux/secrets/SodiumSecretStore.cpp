#include "platform/linux/secrets/SodiumSecretStore.h"

#include <sodium.h>

#include <vector>

#include "platform/linux/xdg/XdgConfigHome.h"

namespace tessmirel::platform {

namespace {

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;
static_assert(SecretKey::kSize == crypto_secretbox_KEYBYTES);

}  // namespace

SodiumSecretStore::SodiumSecretStore(std::string keyDirectory)
    : keyFile_(std::move(keyDirectory)), ready_(sodium_init() >= 0) {}

std::string SodiumSecretStore::DefaultKeyDirectory() {
    std::string config = XdgConfigHome();
    return config.empty() ? std::string() : config + "/tessmirel";
}

std::optional<std::string> SodiumSecretStore::Protect(std::string_view plain) {
    SecretKey key;
    if (!ready_ || !keyFile_.LoadOrCreate(key)) return std::nullopt;
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      plain.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                              nonce, key.bytes.data()) != 0)
        return std::nullopt;
    std::string text(sodium_base64_encoded_len(sealed.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64);
    text.pop_back();  // the terminator that the encoder writes
    return std::string(kMarking) + text;
}

bool SodiumSecretStore::IsProtected(std::string_view text) {
    return text.substr(0, kMarking.size()) == kMarking;
}

std::optional<std::string> SodiumSecretStore::Unprotect(std::string_view text) {
    if (!ready_ || !IsProtected(text)) return std::nullopt;
    std::string_view encoded = text.substr(kMarking.size());
    std::vector<unsigned char> sealed(encoded.size() / 4 * 3 + 3);
    std::size_t sealedSize = 0;
    const char* end = nullptr;
    // Strict: every character must belong to the encoding, or the text is damaged.
    if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr,
                          &sealedSize, &end, kBase64) != 0 ||
        end != encoded.data() + encoded.size() ||
        sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    SecretKey key;
    if (!keyFile_.Load(key)) return std::nullopt;
    std::size_t plainSize = sealedSize - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
    std::vector<unsigned char> plain(plainSize + 1);
    if (crypto_secretbox_open_easy(plain.data(), sealed.data() + crypto_secretbox_NONCEBYTES,
                                   sealedSize - crypto_secretbox_NONCEBYTES, sealed.data(),
                                   key.bytes.data()) != 0)
        return std::nullopt;
    std::string result(reinterpret_cast<const char*>(plain.data()), plainSize);
    sodium_memzero(plain.data(), plain.size());
    return result;
}

}  // namespace tessmirel::platform
