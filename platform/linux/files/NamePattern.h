#pragma once

#include <string_view>

namespace tessmirel::platform {

// Whether a directory entry's name matches a listing pattern: "*" stands for any run of bytes,
// "?" for any one byte, every other byte for itself (compared exactly, case included).
bool MatchesNamePattern(std::string_view pattern, std::string_view name);

}  // namespace tessmirel::platform
