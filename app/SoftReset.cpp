#include "app/SoftReset.h"

namespace tessmirel {

void SoftReset(platform::SystemControl& system) { system.Reboot(); }

}  // namespace tessmirel
