#pragma once

#include <QSystemTrayIcon>

#include "platform/ImageResource.h"
#include "platform/TrayArea.h"

namespace tessmirel::platform {

// The notification area through QSystemTrayIcon: one icon, no tip, no menu, and nothing
// connected to its activation, so tapping it does nothing.
class QtTrayArea final : public TrayArea {
public:
    explicit QtTrayArea(ResourceImages resources) : resources_(std::move(resources)) {}

    std::unique_ptr<TrayImage> LoadImage(int iconResource) override;
    // An add reports whether a notification area is there to take the icon.
    bool Notify(TrayAction action, const TrayImage& image) override;

    // The icon resource shown now; 0 when the icon is not shown.
    int ShownResource() const { return shownResource_; }
    QSystemTrayIcon& Icon() { return icon_; }

private:
    ResourceImages resources_;
    QSystemTrayIcon icon_;
    int shownResource_ = 0;
};

}  // namespace tessmirel::platform
