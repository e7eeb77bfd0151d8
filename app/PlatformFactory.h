#pragma once

#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "platform/Platform.h"
#include "platform/virtual/VirtualDevice.h"

namespace tessmirel {

// The platform the command line asks for, with what it chose said on standard error.
struct ChosenPlatform {
    platform::Platform platform;
    // The virtual device, when the screen or input is the in-memory one.
    std::unique_ptr<platform::VirtualDevice> virtualDevice;
    std::string screenKind;  // "virtual", "x11", "wayland" or "fbdev"
    std::string filesRoot;   // the folder a viewer's "\\" stands for
    bool headless = true;
};

// Where the settings file, the log and the single-instance channel live, with a trailing "/":
// --home, else the executable's directory in the build tree, else (installed) the user's
// configuration directory's tessmirel folder.
std::string HomeDirectory(const CommandLine& line);

// Builds the backends for the home directory `home` (HomeDirectory's answer); nullptr with
// `error` filled when a named backend cannot be opened.
std::unique_ptr<ChosenPlatform> BuildPlatform(const CommandLine& line, const std::string& home, std::string& error);
// The same with the home worked out from the line.
inline std::unique_ptr<ChosenPlatform> BuildPlatform(const CommandLine& line, std::string& error) {
    return BuildPlatform(line, HomeDirectory(line), error);
}

}  // namespace tessmirel
