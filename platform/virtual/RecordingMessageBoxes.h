#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBoxes.h"

namespace tessmirel::platform {

// Records every message box instead of showing it; dismissed at once.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    struct Box {
        std::string text;
        std::string title;
        MessageIcon icon = MessageIcon::None;
        bool operator==(const Box&) const = default;
    };

    void Show(std::string_view text, std::string_view title, MessageIcon icon) override;

    std::vector<Box> Boxes() const;
    // Boxes whose text is exactly `text`.
    int Count(std::string_view text) const;

private:
    mutable std::mutex boxesLock_;
    std::vector<Box> boxes_;
};

}  // namespace tessmirel::platform
