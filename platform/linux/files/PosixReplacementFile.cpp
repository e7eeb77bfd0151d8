#include "platform/linux/files/PosixReplacementFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

namespace tessmirel::platform {

namespace {

constexpr int kNameAttempts = 16;

std::string TemporaryNameCandidate() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        // Only uniqueness matters here (the exclusive create settles every collision).
        static std::atomic<std::uint64_t> counter{0};
        bits = (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter;
    }
    char text[40];
    std::snprintf(text, sizeof text, ".[upload %016llx]", static_cast<unsigned long long>(bits));
    return text;
}

// The temporary files that have a name now, for RemovePendingTemporaryUploads(): the directory
// descriptor is the owner's, valid while its entry is here (the owner withdraws it first).
struct NamedTemporary {
    int directory;
    std::string name;
};
std::mutex namedTemporariesLock;  // guards namedTemporaries; taken alone
std::map<const void*, NamedTemporary>& NamedTemporaries() {
    static std::map<const void*, NamedTemporary> named;
    return named;
}

void Withdraw(const void* owner) {
    std::lock_guard<std::mutex> hold(namedTemporariesLock);
    NamedTemporaries().erase(owner);
}

}  // namespace

void RemovePendingTemporaryUploads() {
    std::lock_guard<std::mutex> hold(namedTemporariesLock);
    for (const auto& [owner, file] : NamedTemporaries()) ::unlinkat(file.directory, file.name.c_str(), 0);
    NamedTemporaries().clear();
}

mode_t DefaultFileMode() {
    // umask(2) can only be read by setting it, which races other threads' creates; the kernel
    // reports the mask in the process status instead.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned mask = 0;
        if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1) return 0666 & ~mask;
    }
    return 0644;
}

bool IsTemporaryUploadName(std::string_view name) {
    constexpr std::string_view kPrefix = ".[upload ";
    if (name.size() != kPrefix.size() + 16 + 1 || name.substr(0, kPrefix.size()) != kPrefix || name.back() != ']')
        return false;
    for (char c : name.substr(kPrefix.size(), 16))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

namespace {

// A file of no name in `directory` (O_TMPFILE): a server killed while it writes leaves nothing
// behind. Invalid where the file system cannot make one.
FileDescriptor CreateNameless(const FileDescriptor& directory) {
    return FileDescriptor(::openat(directory.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
}

// A fresh temporary name in `directory` for the file: created for it (`file` invalid), or
// linked to it (a nameless file). Empty when none could be had.
std::string NameInDirectory(const FileDescriptor& directory, FileDescriptor& file) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = TemporaryNameCandidate();
        if (!file.IsValid()) {
            file = FileDescriptor(::openat(directory.Get(), candidate.c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (file.IsValid()) return candidate;
        } else {
            // Through /proc: linking a descriptor by AT_EMPTY_PATH needs a capability the server
            // does not have.
            const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
            if (::linkat(AT_FDCWD, self.c_str(), directory.Get(), candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(file.Get(), "", directory.Get(), candidate.c_str(), AT_EMPTY_PATH) == 0)
                return candidate;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

std::unique_ptr<PosixReplacementFile> PosixReplacementFile::Create(FileDescriptor directory,
                                                                   std::string name, mode_t mode,
                                                                   TemporaryNaming naming) {
    FileDescriptor file =
        naming == TemporaryNaming::NamelessWhereSupported ? CreateNameless(directory) : FileDescriptor();
    std::string temporaryName;
    if (!file.IsValid()) {
        temporaryName = NameInDirectory(directory, file);
        if (temporaryName.empty()) return nullptr;
    }
    // Held while the upload lasts: the clean-up at start-up leaves a temporary file that some
    // running server still writes.
    ::flock(file.Get(), LOCK_EX | LOCK_NB);
    return std::unique_ptr<PosixReplacementFile>(new PosixReplacementFile(
        std::move(directory), std::move(name), std::move(temporaryName), std::move(file), mode));
}

PosixReplacementFile::PosixReplacementFile(FileDescriptor directory, std::string name,
                                           std::string temporaryName, FileDescriptor file,
                                           mode_t mode)
    : directory_(std::move(directory)),
      name_(std::move(name)),
      temporaryName_(std::move(temporaryName)),
      file_(std::move(file)),
      mode_(mode) {
    if (!temporaryName_.empty()) {
        std::lock_guard<std::mutex> hold(namedTemporariesLock);
        NamedTemporaries()[this] = {directory_.Get(), temporaryName_};
    }
}

PosixReplacementFile::~PosixReplacementFile() {
    Discard();
    Withdraw(this);
}

bool PosixReplacementFile::Write(const std::uint8_t* data, std::size_t length) {
    if (!pending_) return false;
    std::size_t written = 0;
    while (written < length) {
        ssize_t count = ::write(file_.Get(), data + written, length - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

bool PosixReplacementFile::Commit() {
    if (!pending_) return false;
    // The data reaches the disk before the name does: a crash after the rename must not leave
    // an empty or partial file where the old one was.
    bool done = ::fchmod(file_.Get(), mode_) == 0 && ::fsync(file_.Get()) == 0;
    // A nameless file gets its temporary name only now, for the one-step rename over the target
    // (a link cannot replace a name).
    if (done && temporaryName_.empty()) {
        temporaryName_ = NameInDirectory(directory_, file_);
        done = !temporaryName_.empty();
    }
    // close() can report a failed deferred write (NFS, a full quota) that nothing else reports.
    done = ::close(file_.Release()) == 0 && done;
    done = done && ::renameat(directory_.Get(), temporaryName_.c_str(), directory_.Get(),
                              name_.c_str()) == 0;
    if (!done) {
        Discard();
        return false;
    }
    Withdraw(this);
    pending_ = false;
    return true;
}

void PosixReplacementFile::Discard() {
    if (!pending_) return;
    Withdraw(this);
    pending_ = false;
    file_.Reset();
    if (!temporaryName_.empty()) ::unlinkat(directory_.Get(), temporaryName_.c_str(), 0);
}

}  // namespace tessmirel::platform
