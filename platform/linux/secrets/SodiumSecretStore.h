#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/SecretStore.h"
#include "platform/linux/secrets/KeyFile.h"
#include "platform/linux/secrets/ProtectedForm.h"

namespace tessmirel::platform {

// Secrets sealed with libsodium's secretbox (XSalsa20-Poly1305) under the per-user key file of
// keyDirectory. The protected form is "tsm1:" followed by the standard base64 (with padding) of
// a random 24-byte nonce and the sealed text: ASCII without white space, and never opened
// unless it is whole and sealed under this key. Safe to use from several threads.
class SodiumSecretStore final : public SecretStore {
public:
    static constexpr std::string_view kMarking = kProtectedMarking;

    // keyDirectory holds the key file; it and the key are created on the first Protect.
    explicit SodiumSecretStore(std::string keyDirectory);
    // $XDG_CONFIG_HOME/tessmirel, else ~/.config/tessmirel; empty when no home is known.
    static std::string DefaultKeyDirectory();

    std::optional<std::string> Protect(std::string_view plain) override;
    bool IsProtected(std::string_view text) override;
    std::optional<std::string> Unprotect(std::string_view text) override;

private:
    KeyFile keyFile_;
    bool ready_ = false;
};

}  // namespace tessmirel::platform
