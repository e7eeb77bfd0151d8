#include "platform/virtual/MemoryRegistry.h"

namespace tessmirel::platform {

// An open key; it refers to its registry, which outlives it in every test.
class MemoryRegistry::Key final : public RegistryKey {
public:
    Key(MemoryRegistry& registry, std::string path) : registry_(registry), path_(std::move(path)) {}
    bool SetStringValue(std::string_view name, std::string_view value) override {
        return registry_.Set(path_, name, value);
    }

private:
    MemoryRegistry& registry_;
    std::string path_;
};

std::unique_ptr<RegistryKey> MemoryRegistry::OpenKey(std::string_view path) {
    std::lock_guard<std::mutex> hold(registryLock_);
    if (keys_.find(path) == keys_.end()) return nullptr;
    return std::make_unique<Key>(*this, std::string(path));
}

void MemoryRegistry::CreateKey(std::string_view path) {
    std::lock_guard<std::mutex> hold(registryLock_);
    keys_.try_emplace(std::string(path));
}

void MemoryRegistry::FailSetValue(bool fail) {
    std::lock_guard<std::mutex> hold(registryLock_);
    failSetValue_ = fail;
}

std::optional<std::string> MemoryRegistry::Value(std::string_view path,
                                                 std::string_view name) const {
    std::lock_guard<std::mutex> hold(registryLock_);
    auto key = keys_.find(path);
    if (key == keys_.end()) return std::nullopt;
    auto value = key->second.find(std::string(name));
    if (value == key->second.end()) return std::nullopt;
    return value->second;
}

int MemoryRegistry::SetCount() const {
    std::lock_guard<std::mutex> hold(registryLock_);
    return setCount_;
}

bool MemoryRegistry::Set(const std::string& path, std::string_view name, std::string_view value) {
    std::lock_guard<std::mutex> hold(registryLock_);
    ++setCount_;
    auto key = keys_.find(path);
    if (failSetValue_ || key == keys_.end()) return false;
    key->second[std::string(name)] = std::string(value);
    return true;
}

}  // namespace tessmirel::platform
