#pragma once

#include <string>

namespace tessmirel::platform {

// The user's configuration directory: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config, else the .config folder of the home directory in the user database. Empty when
// none of these is known. Has no trailing "/".
std::string XdgConfigHome();

}  // namespace tessmirel::platform
