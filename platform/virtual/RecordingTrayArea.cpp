#include "platform/virtual/RecordingTrayArea.h"

namespace tessmirel::platform {

namespace {

class RecordedImage final : public TrayImage {
public:
    explicit RecordedImage(int icon) : icon_(icon) {}
    int Icon() const { return icon_; }

private:
    int icon_;
};

}  // namespace

std::unique_ptr<TrayImage> RecordingTrayArea::LoadImage(int iconResource) {
    std::lock_guard<std::mutex> hold(lock_);
    loaded_.push_back(iconResource);
    if (missing_.count(iconResource) != 0) return nullptr;
    return std::make_unique<RecordedImage>(iconResource);
}

bool RecordingTrayArea::Notify(TrayAction action, const TrayImage& image) {
    const auto* recorded = dynamic_cast<const RecordedImage*>(&image);
    if (recorded == nullptr) return false;
    int icon = recorded->Icon();
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back({action, icon});
    switch (action) {
        case TrayAction::Add:
            if (shown_ != 0) return false;
            shown_ = icon;
            return true;
        case TrayAction::Modify:
            if (shown_ == 0) return false;
            shown_ = icon;
            return true;
        case TrayAction::Delete:
            if (shown_ == 0) return false;
            shown_ = 0;
            return true;
    }
    return false;
}

void RecordingTrayArea::RemoveResource(int iconResource) {
    std::lock_guard<std::mutex> hold(lock_);
    missing_.insert(iconResource);
}

std::vector<RecordingTrayArea::Call> RecordingTrayArea::Calls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

std::vector<int> RecordingTrayArea::LoadedImages() const {
    std::lock_guard<std::mutex> hold(lock_);
    return loaded_;
}

int RecordingTrayArea::ShownIcon() const {
    std::lock_guard<std::mutex> hold(lock_);
    return shown_;
}

}  // namespace tessmirel::platform
