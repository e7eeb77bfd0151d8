#include "platform/linux/files/EntryAttributes.h"

namespace tessmirel::platform {

std::uint64_t ToFileTime(std::int64_t seconds, std::uint32_t nanoseconds) {
    constexpr std::int64_t kEpochSeconds = static_cast<std::int64_t>(kFileTimeUnixEpoch / 10000000);
    // The latest second whose count still fits; a time beyond it is given as the latest count.
    constexpr std::int64_t kLatestSeconds =
        static_cast<std::int64_t>(UINT64_MAX / 10000000 - 1) - kEpochSeconds;
    if (seconds < -kEpochSeconds) return 0;
    if (seconds > kLatestSeconds) return UINT64_MAX;
    std::uint64_t since1601 = static_cast<std::uint64_t>(seconds + kEpochSeconds);
    return since1601 * 10000000 + (nanoseconds % 1000000000) / 100;
}

namespace {

std::uint64_t FromTimestamp(const statx_timestamp& time) { return ToFileTime(time.tv_sec, time.tv_nsec); }

}  // namespace

FileEntry EntryFromStatus(const std::string& name, const struct statx& status) {
    FileEntry entry;
    entry.name = name;
    bool directory = S_ISDIR(status.stx_mode);
    entry.attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((status.stx_mode & S_IWUSR) == 0) entry.attributes |= FILE_ATTRIBUTE_READONLY;
    bool haveBirth = (status.stx_mask & STATX_BTIME) != 0;
    entry.creationTime = FromTimestamp(haveBirth ? status.stx_btime : status.stx_ctime);
    entry.lastAccessTime = FromTimestamp(status.stx_atime);
    entry.lastWriteTime = FromTimestamp(status.stx_mtime);
    std::uint64_t size = directory ? 0 : status.stx_size;
    entry.sizeHigh = static_cast<std::uint32_t>(size >> 32);
    entry.sizeLow = static_cast<std::uint32_t>(size);
    return entry;
}

}  // namespace tessmirel::platform
