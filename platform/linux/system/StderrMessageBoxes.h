#pragma once

#include <mutex>

#include "platform/MessageBoxes.h"

namespace tessmirel::platform {

// Message boxes of a device that runs without a display: one line on standard error per box,
// dismissed at once.
class StderrMessageBoxes final : public MessageBoxes {
public:
    void Show(std::string_view text, std::string_view title, MessageIcon icon) override;

private:
    std::mutex outputLock_;
};

}  // namespace tessmirel::platform
