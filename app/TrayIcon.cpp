#include "app/TrayIcon.h"

#include "app/Resources.h"

namespace tessmirel {

bool TrayIcon::UpdateTrayIcon(int icon, platform::TrayAction action) {
    if (area_ == nullptr) return false;
    std::unique_ptr<platform::TrayImage> image = area_->LoadImage(icon);
    if (!image) {
        messageBoxes_.Show("Image Loading failed", "Tessmirel", platform::MessageIcon::None);
        return false;
    }
    return area_->Notify(action, *image);
}

void TrayIcon::DeleteTrayIcon() {
    UpdateTrayIcon(kConnectedTrayIcon, platform::TrayAction::Delete);
    UpdateTrayIcon(kIdleTrayIcon, platform::TrayAction::Delete);
}

}  // namespace tessmirel
