#pragma once

#include <memory>
#include <string>

#include "platform/DesktopWatch.h"
#include "platform/DeviceFiles.h"
#include "platform/Input.h"
#include "platform/MessageBoxes.h"
#include "platform/RandomSource.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/SecretStore.h"
#include "platform/SystemControl.h"

namespace tessmirel::platform {

// The handle of the application's hidden main window; the screen sources only record it.
using WindowHandle = std::uintptr_t;

// The device services that the program calls, chosen once at start-up. Tests build one from the
// virtual backends (or mix in real ones) and hand it in; nothing reaches for a global backend.
struct Platform {
    // Where the settings file and the log live, with a trailing "/".
    std::string homeDirectory;
    // The executable's full path (what start-at-boot registers).
    std::string executablePath;

    std::unique_ptr<MessageBoxes> messageBoxes;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<Input> input;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<RandomSource> random;
    std::unique_ptr<SystemControl> system;
    std::unique_ptr<DeviceFiles> files;
    // The clipboard and the pointer's shape; none where the screen has neither to watch.
    std::unique_ptr<DesktopWatch> desktop;
};

}  // namespace tessmirel::platform
