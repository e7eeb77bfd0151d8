#pragma once

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace tessmirel {

// The flags that start another instance the way this one was started, for the entry that the
// session runs at login: --home (the home this instance uses) and --files as absolute paths,
// since the session starts the program from another working directory (--files only when it was
// given), then --screen, --input and --ui as given, and every --listen address. One-shot flags
// (--connect, --set-password, --help, --version) are left out.
std::vector<std::string> LaunchArguments(const CommandLine& line, const std::string& homeDirectory);

}  // namespace tessmirel
