#pragma once

#include "platform/MessageBoxes.h"
#include "platform/Platform.h"
#include "server/DebugLog.h"
#include "server/RfbServer.h"
#include "settings/ServerSettings.h"

namespace tessmirel {

// Connects out to the listening viewer or repeater at ViewerIP:ViewerPort (sending the "ID:"
// block first when RepeaterId > 0), starting the server first when it is stopped, and hands the
// socket to the server. True when the connection was made and handed over. Runs on the calling
// thread (the user-interface thread, or the update thread when reconnecting).
bool ConnectToViewer(ServerSettings& settings, RfbServer& server, DebugLog& log,
                     platform::MessageBoxes& messageBoxes, platform::WindowHandle window);

}  // namespace tessmirel
