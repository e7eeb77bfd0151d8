#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessmirel::platform {

// The text of the desktop entry that starts `executable` with `arguments` at login; for an empty
// path, an entry that starts nothing (Hidden=true and no Exec line), which also hides a
// system-wide entry of the same name.
std::string DesktopEntryFor(std::string_view executable,
                            const std::vector<std::string>& arguments = {});

// One argument of an Exec line: in double quotes, with ", `, $ and \ escaped by a backslash and
// % doubled, then written with the escapes of a desktop entry's string values (\\, \n, \t, \r).
std::string QuoteExecArgument(std::string_view argument);

}  // namespace tessmirel::platform
