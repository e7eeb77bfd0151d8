#pragma once

#include <memory>
#include <string>

#include "platform/UserInterface.h"

namespace tessmirel {

// The user interface --ui asks for: "headless" (no panel), "qt" (the control panel, which must
// be installed and have a display) or "auto" (the panel when it is installed and a display
// opens, else headless, saying why on standard error). The panel's module is loaded only here,
// and only when the panel may be shown. Null with `error` filled for a usage error (status 2).
// `headless` tells which was chosen. `argc` and `argv` must outlive the result.
std::unique_ptr<platform::UserInterface> ChooseUserInterface(const std::string& ui, int& argc,
                                                             char** argv, const std::string& home,
                                                             bool& headless, std::string& error);

}  // namespace tessmirel
