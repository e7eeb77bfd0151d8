#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessmirel::test {

// The command line a desktop entry's Exec key stands for, read as a session reads it: the string
// escapes of the key's value undone (\s \n \t \r \\), then split into arguments, each either
// plain or in double quotes with \" \` \$ \\ escaped, and %% read as %. Nullopt for anything the
// format does not allow (an unknown escape, an unbalanced quote, a field code such as %f) and
// for an entry without an Exec key.
std::optional<std::vector<std::string>> ExecCommandLine(const std::string& entry);

}  // namespace tessmirel::test
