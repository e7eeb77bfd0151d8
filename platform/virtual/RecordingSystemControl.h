#pragma once

#include <atomic>

#include "platform/SystemControl.h"

namespace tessmirel::platform {

// Counts restarts instead of performing them.
class RecordingSystemControl final : public SystemControl {
public:
    void Reboot() override { reboots_.fetch_add(1); }
    int Reboots() const { return reboots_.load(); }

private:
    std::atomic<int> reboots_{0};
};

}  // namespace tessmirel::platform
