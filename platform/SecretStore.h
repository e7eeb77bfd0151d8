#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessmirel::platform {

// Protection of secrets stored at rest (the settings file's password).
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The protected form as ASCII text with no white space; nullopt when protection failed.
    virtual std::optional<std::string> Protect(std::string_view plain) = 0;
    // Whether the text carries the protected form's marking.
    virtual bool IsProtected(std::string_view text) = 0;
    // The plain text of a protected form; nullopt when it does not open (wrong key, damage).
    virtual std::optional<std::string> Unprotect(std::string_view text) = 0;
};

}  // namespace tessmirel::platform
