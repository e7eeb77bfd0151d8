#include "app/PlatformFactory.h"

#include <cstdio>

#include "platform/linux/files/PosixDeviceFiles.h"
#include "platform/linux/registry/XdgAutostartRegistry.h"
#include "platform/linux/secrets/SodiumSecretStore.h"
#include "platform/linux/system/ExecutablePath.h"
#include "platform/linux/system/LinuxSystemControl.h"
#include "platform/linux/system/StderrMessageBoxes.h"
#include "platform/linux/system/SystemRandom.h"
#include "platform/linux/uinput/UinputInput.h"
#include "platform/linux/xtest/XTestInput.h"
#include "platform/virtual/VirtualInput.h"
#include "platform/virtual/VirtualScreen.h"

namespace tessmirel {

namespace {

bool ParseVirtualSize(const std::string& screen, int& width, int& height) {
    width = 240;
    height = 320;
    if (screen.rfind("virtual:", 0) != 0) return true;
    std::string size = screen.substr(8);
    std::size_t x = size.find('x');
    width = std::stoi(size.substr(0, x));
    height = std::stoi(size.substr(x + 1));
    return width > 0 && height > 0;
}

bool BuildScreen(const CommandLine& line, ChosenPlatform& chosen, std::string& error) {
    std::string kind = line.screen.substr(0, line.screen.find(':'));
    if (kind == "auto") kind = "virtual";
    if (kind != "virtual") {
        error = "screen '" + line.screen + "' is not available in this build";
        return false;
    }
    int width = 0, height = 0;
    if (!ParseVirtualSize(line.screen, width, height)) {
        error = "bad virtual screen size";
        return false;
    }
    chosen.virtualDevice = std::make_unique<platform::VirtualDevice>(width, height);
    chosen.platform.screen = std::make_unique<platform::VirtualScreen>(*chosen.virtualDevice);
    chosen.screenKind = "virtual";
    std::fprintf(stderr, "tessmirel: screen: virtual device %dx%d\n", width, height);
    return true;
}

// The X display the x11 screen names ("x11:DISPLAY"); empty means the DISPLAY variable.
std::string XDisplayOfScreen(const std::string& screen) {
    if (screen.rfind("x11:", 0) == 0) return screen.substr(4);
    return {};
}

void UseVirtualInput(ChosenPlatform& chosen) {
    // Without the virtual screen there is no built-in desktop to react; the recorder still
    // answers the injector.
    if (chosen.virtualDevice)
        chosen.platform.input = std::make_unique<platform::VirtualInput>(*chosen.virtualDevice);
    else
        chosen.platform.input = std::make_unique<platform::VirtualInput>();
    std::fprintf(stderr, "tessmirel: input: virtual recorder%s\n",
                 chosen.virtualDevice ? "" : " (no desktop)");
}

// The keyboard and mouse: the one the command line names, or under "auto" the one that goes
// with the screen. A named XTest display that cannot be used is an error; uinput that cannot be
// opened, and XTest chosen automatically, fall back to the recorder with a word on stderr.
bool BuildInput(const CommandLine& line, ChosenPlatform& chosen, std::string& error) {
    std::string kind = line.input;
    if (kind == "auto") {
        if (chosen.screenKind == "x11") kind = "xtest";
        else if (chosen.screenKind == "fbdev") kind = "uinput";
        else kind = "virtual";
    }
    if (kind == "xtest") {
        const std::string display = XDisplayOfScreen(line.screen);
        std::string failure;
        if (auto input = platform::XTestInput::Open(display, failure)) {
            chosen.platform.input = std::move(input);
            std::fprintf(stderr, "tessmirel: input: XTest on %s\n",
                         display.empty() ? "$DISPLAY" : display.c_str());
            return true;
        }
        if (line.input == "xtest") {
            error = failure;
            return false;
        }
        std::fprintf(stderr, "tessmirel: input: %s\n", failure.c_str());
        UseVirtualInput(chosen);
        return true;
    }
    if (kind == "uinput") {
        std::string failure;
        if (auto input = platform::UinputInput::Open(platform::UinputInput::kDefaultPath, failure)) {
            chosen.platform.input = std::move(input);
            std::fprintf(stderr, "tessmirel: input: uinput\n");
            return true;
        }
        std::fprintf(stderr, "tessmirel: input: %s; using the virtual recorder instead\n",
                     failure.c_str());
        UseVirtualInput(chosen);
        return true;
    }
    if (kind == "virtual") {
        UseVirtualInput(chosen);
        return true;
    }
    error = "unknown input '" + line.input + "'";
    return false;
}

// The device files a viewer's file transfer reaches: everything below the files root, whose
// "\\" it is. A root that does not open as a directory is an error, not an empty device.
bool BuildFiles(const CommandLine& line, ChosenPlatform& chosen, std::string& error) {
    auto files = std::make_unique<platform::PosixDeviceFiles>(line.files);
    if (!files->IsOpen()) {
        error = "files root '" + line.files + "' is not a directory that opens";
        return false;
    }
    std::fprintf(stderr, "tessmirel: files: %s (links %s)\n", line.files.c_str(),
                 files->Policy() == platform::SymlinkPolicy::FollowInsideRoot
                     ? "followed while they stay below it"
                     : "never followed");
    chosen.platform.files = std::move(files);
    return true;
}

}  // namespace

std::string HomeDirectory(const CommandLine& line) {
    std::string home = line.home.empty() ? platform::DirectoryOf(platform::ExecutablePath()) : line.home;
    if (home.empty() || home.back() != '/') home += '/';
    return home;
}

std::unique_ptr<ChosenPlatform> BuildPlatform(const CommandLine& line, std::string& error) {
    auto chosen = std::make_unique<ChosenPlatform>();
    platform::Platform& p = chosen->platform;
    p.executablePath = platform::ExecutablePath();
    p.homeDirectory = HomeDirectory(line);
    p.messageBoxes = std::make_unique<platform::StderrMessageBoxes>();
    p.random = std::make_unique<platform::SystemRandom>();
    p.system = std::make_unique<platform::LinuxSystemControl>();
    p.registry = std::make_unique<platform::XdgAutostartRegistry>(
        platform::XdgAutostartRegistry::DefaultAutostartDirectory());
    p.secrets = std::make_unique<platform::SodiumSecretStore>(
        platform::SodiumSecretStore::DefaultKeyDirectory());
    if (!BuildScreen(line, *chosen, error)) return nullptr;
    if (!BuildInput(line, *chosen, error)) return nullptr;
    if (!BuildFiles(line, *chosen, error)) return nullptr;
    return chosen;
}

}  // namespace tessmirel
