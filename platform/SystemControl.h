#pragma once

namespace tessmirel::platform {

// Whole-device operations.
class SystemControl {
public:
    virtual ~SystemControl() = default;
    // Restarts the device at once; nothing is saved.
    virtual void Reboot() = 0;
};

}  // namespace tessmirel::platform
