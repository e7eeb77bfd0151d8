#include "platform/linux/secrets/KeyFile.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessmirel::platform {

namespace {

constexpr const char* kFileName = "secret.key";

class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    ~UniqueDescriptor() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    int Get() const { return descriptor_; }
    bool Valid() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

void Refuse(const std::string& path, const char* reason) {
    std::fprintf(stderr, "tessmirel: key file %s %s; it is not used\n", path.c_str(), reason);
}

bool ReadAll(int descriptor, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = read(descriptor, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = write(descriptor, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Every missing folder of the path, each readable by the user alone.
bool MakeDirectories(const std::string& directory) {
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        std::string prefix = directory.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat status {};
    return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

SecretKey::~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }

KeyFile::KeyFile(std::string directory) : directory_(std::move(directory)) {}

std::string KeyFile::Path() const { return directory_ + "/" + kFileName; }

bool KeyFile::Load(SecretKey& key) const { return TryLoad(key) == LoadResult::Loaded; }

KeyFile::LoadResult KeyFile::TryLoad(SecretKey& key) const {
    if (directory_.empty()) return LoadResult::Refused;
    std::string path = Path();
    // Not through a symbolic link: the key must be the user's own file at this very place.
    UniqueDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid()) {
        if (errno == ENOENT) return LoadResult::Missing;
        Refuse(path, "does not open");
        return LoadResult::Refused;
    }
    struct stat status {};
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        Refuse(path, "is not a regular file");
        return LoadResult::Refused;
    }
    if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        Refuse(path, "is not private to its owner (it must be the user's, mode 0600)");
        return LoadResult::Refused;
    }
    if (status.st_size != static_cast<off_t>(SecretKey::kSize) ||
        !ReadAll(file.Get(), key.bytes.data(), key.bytes.size())) {
        Refuse(path, "does not hold a key");
        return LoadResult::Refused;
    }
    return LoadResult::Loaded;
}

bool KeyFile::LoadOrCreate(SecretKey& key) const {
    // Only a missing key is created; one that is there but refused is never replaced. Create()
    // keeps a key that another process linked into place first, and the load then reads it.
    switch (TryLoad(key)) {
        case LoadResult::Loaded:
            return true;
        case LoadResult::Refused:
            return false;
        case LoadResult::Missing:
            break;
    }
    return Create() && Load(key);
}

bool KeyFile::Create() const {
    if (!MakeDirectories(directory_)) {
        std::fprintf(stderr, "tessmirel: cannot create the key directory %s: %s\n",
                     directory_.c_str(), std::strerror(errno));
        return false;
    }
    // Written whole under a temporary name, then linked into place: a reader never sees a part
    // of a key, and link() never replaces a key that another process put there first.
    std::string temporary = Path() + ".XXXXXX";
    UniqueDescriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.Valid()) return false;
    SecretKey fresh;
    randombytes_buf(fresh.bytes.data(), fresh.bytes.size());
    bool written = fchmod(file.Get(), 0600) == 0 &&
                   WriteAll(file.Get(), fresh.bytes.data(), fresh.bytes.size()) &&
                   fsync(file.Get()) == 0;
    bool linked = written && (link(temporary.c_str(), Path().c_str()) == 0 || errno == EEXIST);
    unlink(temporary.c_str());
    return linked;
}

}  // namespace tessmirel::platform
