#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessmirel::platform {

// A secret key held in memory; wiped when it goes out of scope.
struct SecretKey {
    static constexpr std::size_t kSize = 32;
    SecretKey() = default;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey();

    std::array<std::uint8_t, kSize> bytes{};
};

// The per-user key file "secret.key" in a directory of its own. The file is a regular file of
// exactly SecretKey::kSize bytes, owned by the user and readable by that user alone (mode 0600);
// one that is not is refused, with the reason on standard error.
class KeyFile {
public:
    explicit KeyFile(std::string directory);

    // Reads the key; false when the file is missing or refused.
    bool Load(SecretKey& key) const;
    // Reads the key, creating the directory (mode 0700) and a fresh random key first when there
    // is none yet. Two processes creating it at once end up with the same key.
    bool LoadOrCreate(SecretKey& key) const;

    std::string Path() const;

private:
    enum class LoadResult { Loaded, Missing, Refused };
    LoadResult TryLoad(SecretKey& key) const;
    bool Create() const;

    std::string directory_;
};

}  // namespace tessmirel::platform
