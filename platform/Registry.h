#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tessmirel::platform {

// An open key of the machine's registry; closed on destruction.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // Sets a string value; false when it could not be stored.
    virtual bool SetStringValue(std::string_view name, std::string_view value) = 0;
};

// The registry's machine-wide root. Keys are opened, never created here.
class Registry {
public:
    virtual ~Registry() = default;
    // The existing key, or null when it does not exist or does not open.
    virtual std::unique_ptr<RegistryKey> OpenKey(std::string_view path) = 0;
};

}  // namespace tessmirel::platform
