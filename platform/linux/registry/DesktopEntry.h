#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessmirel::platform {

// The text of the desktop entry that starts `executable` with `arguments` at login; for an empty
// path, an entry that starts nothing (Hidden=true and no Exec line), which also hides a
// system-wide entry of the same name. When the arguments hold "--home" and a home, either entry
// names that home in its key kHomeKey: the entry belongs to it.
std::string DesktopEntryFor(std::string_view executable,
                            const std::vector<std::string>& arguments = {});

// The key that names the home an entry belongs to (a key of this program's own, as the desktop
// entry format allows them).
inline constexpr std::string_view kHomeKey = "X-Tessmirel-Home";

// The home the entry's kHomeKey names, its escapes undone; nullopt when it has no such key.
std::optional<std::string> HomeKeyOf(std::string_view entry);

// One argument of an Exec line: in double quotes, with ", `, $ and \ escaped by a backslash and
// % doubled, then written with the escapes of a desktop entry's string values (\\, \n, \t, \r).
std::string QuoteExecArgument(std::string_view argument);

}  // namespace tessmirel::platform
