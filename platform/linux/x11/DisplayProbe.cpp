#include "platform/linux/x11/DisplayProbe.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace tessmirel::platform {

bool DisplayOpens() {
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    if (platformName != nullptr && *platformName != '\0' && std::string(platformName).rfind("xcb", 0) != 0)
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace tessmirel::platform
