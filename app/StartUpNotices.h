#pragma once

#include <string>

#include "settings/ServerSettings.h"

namespace tessmirel {

// What start-up tells the user about the settings it found, on standard error, in the log and
// in message boxes. None of these texts ever holds the password.

// The settings file is there but did not load (settings.LoadFailure() holds the reason): names
// the file and the reason, and says that nothing is served until it is set right.
std::string SettingsFailureText(const ServerSettings& settings);

// Security None: anyone who reaches the port sees and drives the screen and reads and writes the
// files under `filesRoot`. Empty when the settings ask for a password.
std::string OpenServerWarning(const ServerSettings& settings, const std::string& filesRoot);

}  // namespace tessmirel
