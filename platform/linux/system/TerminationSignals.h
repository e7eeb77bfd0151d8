#pragma once

namespace tessmirel::platform {

// SIGINT, SIGTERM and SIGHUP end the program the way a window closed from outside does.
// Blocking them before any thread starts keeps every thread but the one that waits from
// receiving them. Also ignores SIGPIPE (a vanished viewer), SIGXFSZ (a write past the file-size
// limit then fails) and SIGUSR1 and SIGUSR2 (which would otherwise end the process outright).
void BlockTerminationSignals();
// Waits until SIGINT, SIGTERM or SIGHUP arrives; returns the signal number.
int WaitForTerminationSignal();
// A descriptor that becomes readable when SIGINT, SIGTERM or SIGHUP arrives (for event loops);
// -1 on failure. Needs BlockTerminationSignals() first.
int TerminationSignalDescriptor();

}  // namespace tessmirel::platform
