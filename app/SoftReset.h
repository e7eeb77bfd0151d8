#pragma once

#include "platform/SystemControl.h"

namespace tessmirel {

// Restarts the device at once: nothing asks for confirmation, nothing is saved and the server
// is not stopped first. If the restart returns, nothing further happens.
void SoftReset(platform::SystemControl& system);

}  // namespace tessmirel
