#pragma once

#include "platform/MessageBoxes.h"
#include "platform/TrayArea.h"

namespace tessmirel {

// The application's one notification-area icon, whose image tells whether a viewer is
// connected. Used on the user-interface thread only.
class TrayIcon {
public:
    // `area` null: the device has no notification area and nothing is ever shown.
    TrayIcon(platform::TrayArea* area, platform::MessageBoxes& messageBoxes)
        : area_(area), messageBoxes_(messageBoxes) {}

    // Loads the icon resource's 16x16 image and hands it to the notification area with the
    // action; "Image Loading failed" and false when the image does not load. Every call loads a
    // fresh image, which lives until the call ends.
    bool UpdateTrayIcon(int icon, platform::TrayAction action);
    // Removes the icon whichever image it shows: a delete with each of the two images.
    void DeleteTrayIcon();

private:
    platform::TrayArea* area_;
    platform::MessageBoxes& messageBoxes_;
};

}  // namespace tessmirel
