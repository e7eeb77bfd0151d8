#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessmirel::platform {

inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// One directory entry as the device describes it. Times are FILETIME counts: 100-nanosecond
// intervals since 1 January 1601.
struct FileEntry {
    std::uint32_t attributes = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint32_t sizeHigh = 0;
    std::uint32_t sizeLow = 0;
    std::string name;  // the file system's bytes
};

// An open device file; closed on destruction.
class DeviceFile {
public:
    virtual ~DeviceFile() = default;
    // Bytes read, 0 at the end, -1 on failure.
    virtual long Read(std::uint8_t* buffer, std::size_t length) = 0;
    // True when all bytes were written at the current position.
    virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;
    virtual std::optional<std::uint64_t> Size() = 0;
};

// A file being written in place of another. Nothing of it shows under the target's name until
// Commit() puts it there in one step; destroyed without a successful Commit(), it is removed
// and whatever file had the name stays exactly as it was.
class ReplacementFile {
public:
    virtual ~ReplacementFile() = default;
    // True when all bytes were written after those written before.
    virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;
    // Makes the written bytes durable and the file of the target's name, replacing any earlier
    // one. False when that failed: the written bytes are then gone and nothing else changed.
    // Called at most once.
    virtual bool Commit() = 0;
};

// The device's files as a viewer names them: absolute paths with "\" as separator and "\" alone
// as the root. A path that would lead outside the device's files (a ".." component) does not
// open, exactly like a file that does not exist.
class DeviceFiles {
public:
    virtual ~DeviceFiles() = default;
    // Entries of the directory that a listing of `directory` + "*" shows ("\" for the root,
    // "\A\B\" below it), in the file system's order; empty when there are none or the directory
    // does not open.
    virtual std::vector<FileEntry> FindFiles(std::string_view directory) = 0;
    // An existing file opened for reading, shared for reading; null when it does not open.
    virtual std::unique_ptr<DeviceFile> OpenForReading(std::string_view path) = 0;
    // A new file that will replace `path` (or take that name) when committed; null when it
    // cannot be created there, or the name belongs to something other than a regular file.
    virtual std::unique_ptr<ReplacementFile> CreateReplacement(std::string_view path) = 0;
    virtual bool CreateDirectory(std::string_view path) = 0;
    virtual bool DeleteFile(std::string_view path) = 0;
    // Renames, replacing any file of the new name; nothing changes when it fails.
    virtual bool MoveFileReplacing(std::string_view from, std::string_view to) = 0;
};

}  // namespace tessmirel::platform
