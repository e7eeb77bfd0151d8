#pragma once

#include <string>

namespace tessmirel::platform {

// The home directory of the user the process runs as (its effective user), from the user
// database; $HOME only when the database has no entry. Empty when neither says.
std::string UserHomeDirectory();

}  // namespace tessmirel::platform
