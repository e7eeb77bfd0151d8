#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/ImageResource.h"

namespace tessmirel::platform {

// A resource image as a Qt image (a deep copy, with its transparency).
QImage ToQImage(const Image& image);
// Every size of an icon resource; an empty icon when there is none.
QIcon ToQIcon(const ResourceImages& resources, int iconResource);

}  // namespace tessmirel::platform
