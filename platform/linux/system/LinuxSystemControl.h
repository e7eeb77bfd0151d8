#pragma once

#include "platform/SystemControl.h"

namespace tessmirel::platform {

// Restarts the machine: through systemd when it runs, else reboot(2).
class LinuxSystemControl final : public SystemControl {
public:
    void Reboot() override;
};

}  // namespace tessmirel::platform
