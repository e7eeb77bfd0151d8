#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace tessmirel::platform {

// Files the program creates for itself (the settings file and its copies, the log, the
// autostart entry) are its user's alone, whatever umask the program was started under: they
// may hold the protected password, the viewers' addresses or a command that is run at login.

// Opens `path` for writing, created with mode 0600 when it does not exist (`exclusive`: fails
// when it does) and emptied otherwise. Null when it cannot be opened. The caller closes it.
std::FILE* OpenPrivateFile(const std::string& path, bool exclusive);

// Creates the directory and any missing parents with mode 0700; true when it exists afterwards
// as a directory.
bool CreatePrivateDirectories(const std::string& path);

// Sets an existing file's mode to 0600; false when it cannot.
bool MakePrivate(const std::string& path);

// The whole content of `path` when it is a regular file (a link is followed) of at most
// `maxSize` bytes; nullopt otherwise, with `reason` saying why. Never waits: a FIFO or a device
// in its place is refused without being read.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxSize,
                                           std::string& reason);

}  // namespace tessmirel::platform
