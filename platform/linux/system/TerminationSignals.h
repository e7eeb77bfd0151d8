#pragma once

namespace tessmirel::platform {

// SIGINT and SIGTERM end the program the way a window closed from outside does. Blocking them
// before any thread starts keeps every thread but the one that waits from receiving them. Also
// ignores SIGPIPE (a vanished viewer) and SIGXFSZ (a write past the file-size limit then fails).
void BlockTerminationSignals();
// Waits until SIGINT or SIGTERM arrives; returns the signal number.
int WaitForTerminationSignal();
// A descriptor that becomes readable when SIGINT or SIGTERM arrives (for event loops); -1 on
// failure. Needs BlockTerminationSignals() first.
int TerminationSignalDescriptor();

}  // namespace tessmirel::platform
