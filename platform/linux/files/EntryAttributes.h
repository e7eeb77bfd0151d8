#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/DeviceFiles.h"

namespace tessmirel::platform {

// 100-nanosecond intervals from 1 January 1601 to the Unix epoch.
inline constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

// A Unix time as a FILETIME count; times before 1601 give 0.
std::uint64_t ToFileTime(std::int64_t seconds, std::uint32_t nanoseconds);

// The directory entry a listing shows for `name` with the status `status`:
// FILE_ATTRIBUTE_DIRECTORY for a directory, FILE_ATTRIBUTE_ARCHIVE for anything else (the
// attribute the device gives files it stores), FILE_ATTRIBUTE_READONLY added when the owner may
// not write; creation time from the birth time where the file system keeps one, else the status
// change time; access and write times from atime and mtime; the size split in 32-bit halves
// (0 for directories).
FileEntry EntryFromStatus(const std::string& name, const struct statx& status);

}  // namespace tessmirel::platform
