#pragma once

#include <string>

namespace tessmirel::platform {

// The running executable's full path, from /proc/self/exe; empty when it cannot be read.
std::string ExecutablePath();

// The directory part of a path, with its trailing "/"; "/" when the path has none.
std::string DirectoryOf(const std::string& path);

}  // namespace tessmirel::platform
