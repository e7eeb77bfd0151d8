#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessmirel {

// The largest settings file that is read at all: the thirteen keys take a few hundred bytes, so
// anything near this is not a settings file.
inline constexpr std::size_t kMaxSettingsFileSize = 64 * 1024;

// Why the text of a settings file cannot be read as the user meant it, or nullopt when every
// line reads cleanly. The reader itself accepts any bytes (a line without "=" runs on into the
// next one, a 0x00 byte ends the file, long text is cut), so a file it would misread is
// caught here before its values are used. The reason names the line and never quotes it (a
// password may stand there).
std::optional<std::string> FindUnreadableLine(std::string_view text);

// Why a text that FindUnreadableLine passes would still not mean what its reader sees: a key
// that stands twice in the section `section` (or in two sections of that name), where the
// later line silently wins over the earlier one. The reason names both lines, and the key when
// it is a short name of letters and digits (never other text, which could be a password);
// nullopt when every key stands once.
std::optional<std::string> FindRepeatedKey(std::string_view text, std::string_view section);

}  // namespace tessmirel
