#pragma once

#include "platform/Platform.h"
#include "server/RfbServer.h"
#include "settings/ServerSettings.h"

namespace tessmirel {

// Starts the server with the six server parameters (Display, Encoding, Security, Password,
// Frequency, Name), copied from the settings under the settings lock; the start's result.
bool StartFromSettings(RfbServer& server, const ServerSettings& settings,
                       platform::WindowHandle window);

}  // namespace tessmirel
