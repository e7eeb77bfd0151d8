#include "platform/linux/secrets/SodiumSecretStore.h"

#include <sodium.h>

#include <array>
#include <vector>

#include "platform/linux/secrets/ProtectedForm.h"
#include "platform/linux/xdg/XdgConfigHome.h"

namespace tessmirel::platform {

SodiumSecretStore::SodiumSecretStore(std::string keyDirectory)
    : keyFile_(std::move(keyDirectory)), ready_(sodium_init() >= 0) {}

std::string SodiumSecretStore::DefaultKeyDirectory() {
    std::string config = XdgConfigHome();
    return config.empty() ? std::string() : config + "/tessmirel";
}

std::optional<std::string> SodiumSecretStore::Protect(std::string_view plain) {
    SecretKey key;
    if (!ready_ || !keyFile_.LoadOrCreate(key)) return std::nullopt;
    std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce;
    randombytes_buf(nonce.data(), nonce.size());
    return EncodeProtectedForm(SealSecret(plain, nonce, key));
}

bool SodiumSecretStore::IsProtected(std::string_view text) { return HasProtectedMarking(text); }

std::optional<std::string> SodiumSecretStore::Unprotect(std::string_view text) {
    if (!ready_) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> sealed = DecodeProtectedForm(text);
    if (!sealed) return std::nullopt;
    SecretKey key;
    if (!keyFile_.Load(key)) return std::nullopt;
    return OpenSealedSecret(*sealed, key);
}

}  // namespace tessmirel::platform
