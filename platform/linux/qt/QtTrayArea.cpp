#include "platform/linux/qt/QtTrayArea.h"

#include "platform/linux/qt/ResourceConversion.h"

namespace tessmirel::platform {

namespace {

class QtTrayImage final : public TrayImage {
public:
    QtTrayImage(int resource, QIcon icon) : resource_(resource), icon_(std::move(icon)) {}
    int Resource() const { return resource_; }
    const QIcon& Icon() const { return icon_; }

private:
    int resource_;
    QIcon icon_;
};

}  // namespace

std::unique_ptr<TrayImage> QtTrayArea::LoadImage(int iconResource) {
    const Image* image = resources_.FindIcon(iconResource, 16);
    if (image == nullptr || image->argb.size() != 16u * 16u) return nullptr;
    return std::make_unique<QtTrayImage>(iconResource, QIcon(QPixmap::fromImage(ToQImage(*image))));
}

bool QtTrayArea::Notify(TrayAction action, const TrayImage& image) {
    const auto* loaded = dynamic_cast<const QtTrayImage*>(&image);
    if (loaded == nullptr) return false;
    switch (action) {
        case TrayAction::Add:
            if (shownResource_ != 0) return false;
            icon_.setIcon(loaded->Icon());
            icon_.show();
            shownResource_ = loaded->Resource();
            return QSystemTrayIcon::isSystemTrayAvailable();
        case TrayAction::Modify:
            if (shownResource_ == 0) return false;
            icon_.setIcon(loaded->Icon());
            shownResource_ = loaded->Resource();
            return true;
        case TrayAction::Delete:
            if (shownResource_ == 0) return false;
            icon_.hide();
            shownResource_ = 0;
            return true;
    }
    return false;
}

}  // namespace tessmirel::platform
