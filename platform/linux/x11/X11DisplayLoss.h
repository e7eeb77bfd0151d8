#pragma once

#include <functional>
#include <string>

namespace tessmirel::platform {

// What happens when the connection to an X display breaks (the X server ended or the link to it
// failed). Xlib calls its I/O error handler on whichever thread met the break, and ends the
// process itself if that handler returns, so nothing after the break may depend on Xlib, and
// the threads that capture or inject cannot simply be stopped and joined: one of them is the
// thread in the handler.
//
// The program's response, set once at start-up: it stops what can be stopped from any thread
// (closing the viewers, writing a line saying why, closing the log) and returns; the process
// then ends with status 1. Runs once, on the first thread that meets the break; any other
// thread that meets it meanwhile waits for the end. Without a response the line goes to
// standard error alone.
using DisplayLostResponse = std::function<void(const std::string& displayName)>;
void SetDisplayLostResponse(DisplayLostResponse response);

// Makes Xlib call the response above on a broken connection; for every display the process
// opens (Xlib's handler is process-wide). Called by whatever opens a display, before it is used.
void InstallDisplayLossHandler();

}  // namespace tessmirel::platform
