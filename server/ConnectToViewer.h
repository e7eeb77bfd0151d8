#pragma once

#include "platform/MessageBoxes.h"
#include "platform/Platform.h"
#include "log/DebugLog.h"
#include "server/RfbServer.h"
#include "settings/ServerSettings.h"

namespace tessmirel {

// Connects out to the listening viewer or repeater at ViewerIP:ViewerPort (sending the "ID:"
// block first when RepeaterId > 0), starting the server first when it is stopped, and hands the
// socket to the server. True when the connection was made and handed over. Runs on the calling
// (user-interface) thread.
bool ConnectToViewer(ServerSettings& settings, RfbServer& server, DebugLog& log,
                     platform::MessageBoxes& messageBoxes, platform::WindowHandle window);

// The same connection made again when the one the application opened was the last to go. Runs
// on the server's update thread, which a stop joins: it never starts the server (a stop that is
// under way is left to end), and gives the attempt up as soon as the server stops, with no box.
bool ReconnectToViewer(ServerSettings& settings, RfbServer& server, DebugLog& log,
                       platform::MessageBoxes& messageBoxes);

}  // namespace tessmirel
