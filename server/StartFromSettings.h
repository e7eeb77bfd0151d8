#pragma once

#include <string>

#include "platform/Platform.h"
#include "server/RfbServer.h"
#include "settings/ServerSettings.h"

namespace tessmirel {

// Starts the server with the six server parameters (Display, Encoding, Security, Password,
// Frequency, Name), copied from the settings under the settings lock; the start's result.
// Settings that may not be served (ServerSettings::WhyNotServable) start nothing: false, with
// the reason on standard error and in `refusal` when given.
bool StartFromSettings(RfbServer& server, const ServerSettings& settings,
                       platform::WindowHandle window, std::string* refusal = nullptr);

// The message box text for a refused start.
std::string RefusedStartText(const std::string& refusal);

}  // namespace tessmirel
