#pragma once

#include <memory>

namespace tessmirel::platform {

enum class TrayAction { Add, Modify, Delete };

// A 16x16 image loaded for the notification area; owned by whoever loaded it.
class TrayImage {
public:
    virtual ~TrayImage() = default;
};

// The notification area, which holds at most one icon of this application. Called on the
// user-interface thread only.
class TrayArea {
public:
    virtual ~TrayArea() = default;
    // The 16x16 image of an icon resource; null when it does not load.
    virtual std::unique_ptr<TrayImage> LoadImage(int iconResource) = 0;
    // Adds, changes or removes the application's icon, with no tip, no menu and no reaction to
    // clicks. False when the area refused (a modify or delete before an add, a second add).
    virtual bool Notify(TrayAction action, const TrayImage& image) = 0;
};

}  // namespace tessmirel::platform
