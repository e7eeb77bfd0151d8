#include "platform/linux/qt/ResourceConversion.h"

namespace tessmirel::platform {

QImage ToQImage(const Image& image) {
    QImage converted(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            converted.setPixel(x, y, image.argb[static_cast<std::size_t>(y * image.width + x)]);
    return converted;
}

QIcon ToQIcon(const ResourceImages& resources, int iconResource) {
    QIcon icon;
    auto found = resources.icons.find(iconResource);
    if (found == resources.icons.end()) return icon;
    for (const Image& image : found->second) icon.addPixmap(QPixmap::fromImage(ToQImage(image)));
    return icon;
}

}  // namespace tessmirel::platform
