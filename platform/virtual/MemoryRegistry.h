#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace tessmirel::platform {

// A registry held in memory, for tests: keys exist only once CreateKey made them, as on a device
// whose image lacks a key, and values can be made to fail. Safe to use from several threads.
class MemoryRegistry final : public Registry {
public:
    std::unique_ptr<RegistryKey> OpenKey(std::string_view path) override;

    // Makes the key exist (with no values yet when it is new).
    void CreateKey(std::string_view path);
    // While set, SetStringValue under every key fails and stores nothing.
    void FailSetValue(bool fail);

    // The value stored under a key; nullopt when the key or the value does not exist.
    std::optional<std::string> Value(std::string_view path, std::string_view name) const;
    // How many times a value was set, successfully or not.
    int SetCount() const;

private:
    class Key;
    bool Set(const std::string& path, std::string_view name, std::string_view value);

    mutable std::mutex registryLock_;
    std::map<std::string, std::map<std::string, std::string>, std::less<>> keys_;
    bool failSetValue_ = false;
    int setCount_ = 0;
};

}  // namespace tessmirel::platform
