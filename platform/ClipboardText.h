#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessmirel::platform {

// The most clipboard text one transfer carries either way; a larger one is dropped whole (with
// a log line), its length checked before anything is allocated for it.
inline constexpr std::size_t kClipboardLimit = 1 << 20;

// Classic cut text is Latin-1 and the device's clipboard UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);
// Characters Latin-1 cannot hold become '?'; a byte that is not valid UTF-8 is taken as Latin-1
// (text from a program that wrote Latin-1 into a UTF-8 clipboard).
std::string Utf8ToLatin1(std::string_view utf8);

}  // namespace tessmirel::platform
