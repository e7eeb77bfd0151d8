#pragma once

#include <string>

namespace tessmirel::platform {

// Whether an instance of the program serves the home `directory` now: one answers on the
// single-instance channel there. Asks nothing of it.
bool InstanceRunsIn(const std::string& directory);

}  // namespace tessmirel::platform
