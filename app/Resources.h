#pragma once

#include "platform/ImageResource.h"

namespace tessmirel {

// Resource numbers of the application's images.
inline constexpr int kApplicationIcon = 111;  // 16x16 and 32x32
inline constexpr int kIdleTrayIcon = 112;     // no viewer connected
inline constexpr int kConnectedTrayIcon = 113;
inline constexpr int kLogoBitmap = 120;       // 139x47, on the Control page

// The application's own images, drawn in 16 colours.
platform::ResourceImages ApplicationResources();

}  // namespace tessmirel
