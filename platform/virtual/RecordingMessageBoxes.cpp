#include "platform/virtual/RecordingMessageBoxes.h"

namespace tessmirel::platform {

void RecordingMessageBoxes::Show(std::string_view text, std::string_view title, MessageIcon icon) {
    std::lock_guard<std::mutex> hold(boxesLock_);
    boxes_.push_back({std::string(text), std::string(title), icon});
}

std::vector<RecordingMessageBoxes::Box> RecordingMessageBoxes::Boxes() const {
    std::lock_guard<std::mutex> hold(boxesLock_);
    return boxes_;
}

int RecordingMessageBoxes::Count(std::string_view text) const {
    std::lock_guard<std::mutex> hold(boxesLock_);
    int count = 0;
    for (const auto& box : boxes_) count += box.text == text ? 1 : 0;
    return count;
}

}  // namespace tessmirel::platform
