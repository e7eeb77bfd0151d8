#include "app/PlatformFactory.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/LaunchArguments.h"
#include "platform/linux/fbdev/FbdevScreen.h"
#include "platform/linux/files/PosixDeviceFiles.h"
#include "platform/linux/registry/XdgAutostartRegistry.h"
#include "platform/linux/secrets/SodiumSecretStore.h"
#include "platform/linux/system/DefaultHome.h"
#include "platform/linux/system/ExecutablePath.h"
#include "platform/linux/system/LinuxSystemControl.h"
#include "platform/linux/system/StderrMessageBoxes.h"
#include "platform/linux/system/SystemRandom.h"
#include "platform/linux/system/UserHome.h"
#include "platform/linux/uinput/UinputInput.h"
#include "platform/linux/wayland/WaylandInput.h"
#include "platform/linux/wayland/WaylandScreen.h"
#include "platform/linux/x11/X11Screen.h"
#include "platform/linux/xtest/XTestInput.h"
#include "platform/linux/x11desktop/X11DesktopWatch.h"
#include "platform/virtual/VirtualDesktopWatch.h"
#include "platform/virtual/VirtualInput.h"
#include "platform/virtual/VirtualScreen.h"

namespace tessmirel {

namespace {

// The screen the command line names: "auto", or a kind with what follows its colon.
struct ScreenChoice {
    std::string kind;
    std::string argument;  // the device, the display or the size; empty when not given
};

ScreenChoice SplitScreenChoice(const std::string& screen) {
    const std::size_t colon = screen.find(':');
    if (colon == std::string::npos) return {screen, {}};
    return {screen.substr(0, colon), screen.substr(colon + 1)};
}

// "WIDTHxHEIGHT", each side 1 to 8192 (the largest virtual device); empty means 240x320.
bool ParseVirtualSize(const std::string& size, int& width, int& height) {
    width = 240;
    height = 320;
    if (size.empty()) return true;
    const char* end = size.data() + size.size();
    auto [afterWidth, widthError] = std::from_chars(size.data(), end, width);
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x') return false;
    auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, height);
    if (heightError != std::errc() || afterHeight != end) return false;
    return width >= 1 && height >= 1 && width <= 8192 && height <= 8192;
}

bool UseVirtualScreen(const std::string& size, ChosenPlatform& chosen, std::string& error) {
    int width = 0, height = 0;
    if (!ParseVirtualSize(size, width, height)) {
        error = "bad virtual screen size '" + size + "' (WIDTHxHEIGHT, each side 1 to 8192)";
        return false;
    }
    // The program's own screen shows the built-in desktop, with its clock running.
    chosen.virtualDevice = std::make_unique<platform::VirtualDevice>(width, height, true);
    chosen.platform.screen = std::make_unique<platform::VirtualScreen>(*chosen.virtualDevice);
    chosen.screenKind = "virtual";
    chosen.screenWidth = width;
    chosen.screenHeight = height;
    std::fprintf(stderr, "tessmirel: screen: virtual device %dx%d\n", width, height);
    return true;
}

// `display` empty: the one DISPLAY names.
bool UseX11Screen(const std::string& display, ChosenPlatform& chosen, std::string& error) {
    std::unique_ptr<platform::X11Screen> screen = platform::X11Screen::Open(display, error);
    if (!screen) return false;
    std::fprintf(stderr, "tessmirel: screen: X display %s, %dx%d, depth %d, %s\n",
                 screen->DisplayName().c_str(), screen->Width(), screen->Height(),
                 screen->Depth(), screen->UsesSharedMemory() ? "MIT-SHM" : "XGetImage");
    chosen.screenWidth = screen->Width();
    chosen.screenHeight = screen->Height();
    chosen.platform.screen = std::move(screen);
    chosen.screenKind = "x11";
    return true;
}

// `output` empty: the compositor's first output.
bool UseWaylandScreen(const std::string& output, ChosenPlatform& chosen, std::string& error) {
    std::unique_ptr<platform::WaylandScreen> screen = platform::WaylandScreen::Open(output, error);
    if (!screen) return false;
    std::fprintf(stderr, "tessmirel: screen: Wayland output %s on %s, %dx%d, %s, screencopy v%u\n",
                 screen->OutputName().c_str(), screen->DisplayName().c_str(), screen->Width(),
                 screen->Height(), screen->FormatName(), screen->ScreencopyVersion());
    chosen.platform.screen = std::move(screen);
    chosen.screenKind = "wayland";
    return true;
}

// Only a display whose raw frame buffer the raw source can serve is used: the fbdev screen has
// no screen copy to fall back on.
bool UseFbdevScreen(const std::string& device, ChosenPlatform& chosen, std::string& error) {
    std::unique_ptr<platform::FbdevScreen> screen = platform::FbdevScreen::Open(device, error);
    if (!screen) return false;
    if (screen->Format() != platform::FORMAT_565) {
        error = device + ": a pixel format that cannot be served as RGB565";
        return false;
    }
    std::fprintf(stderr, "tessmirel: screen: framebuffer %s, %dx%d\n", device.c_str(),
                 screen->Width(), screen->Height());
    chosen.screenWidth = screen->Width();
    chosen.screenHeight = screen->Height();
    chosen.platform.screen = std::move(screen);
    chosen.screenKind = "fbdev";
    return true;
}

// What the person at the device sees: the X display named by DISPLAY when it opens, else the
// first output of the Wayland compositor named by WAYLAND_DISPLAY when it copies, else /dev/fb0
// when it opens, else the virtual device. A compositor holds the display hardware, so its
// output comes before the frame buffer device, which would show something stale.
bool BuildAutoScreen(ChosenPlatform& chosen, std::string& error) {
    std::string failure;
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        if (UseX11Screen({}, chosen, failure)) return true;
        std::fprintf(stderr, "tessmirel: screen: auto: %s\n", failure.c_str());
    } else {
        std::fprintf(stderr, "tessmirel: screen: auto: DISPLAY is not set\n");
    }
    failure.clear();
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') {
        if (UseWaylandScreen({}, chosen, failure)) return true;
        std::fprintf(stderr, "tessmirel: screen: auto: %s\n", failure.c_str());
        failure.clear();
    }
    if (UseFbdevScreen("/dev/fb0", chosen, failure)) return true;
    std::fprintf(stderr, "tessmirel: screen: auto: %s\n", failure.c_str());
    return UseVirtualScreen({}, chosen, error);
}

// The screen the command line names; a named one that cannot be opened is an error.
bool BuildScreen(const CommandLine& line, ChosenPlatform& chosen, std::string& error) {
    const ScreenChoice choice = SplitScreenChoice(line.screen);
    if (choice.kind == "auto") return BuildAutoScreen(chosen, error);
    if (choice.kind == "virtual") return UseVirtualScreen(choice.argument, chosen, error);
    if (choice.kind == "x11") return UseX11Screen(choice.argument, chosen, error);
    if (choice.kind == "wayland") return UseWaylandScreen(choice.argument, chosen, error);
    if (choice.kind == "fbdev")
        return UseFbdevScreen(choice.argument.empty() ? "/dev/fb0" : choice.argument, chosen,
                              error);
    error = "unknown screen '" + line.screen + "'";
    return false;
}

// The X display the x11 screen names ("x11:DISPLAY"); empty means the DISPLAY variable.
std::string XDisplayOfScreen(const std::string& screen) {
    if (screen.rfind("x11:", 0) == 0) return screen.substr(4);
    return {};
}

// The output the wayland screen names ("wayland:OUTPUT"); empty means the first one, which is
// also the one an automatic choice copies.
std::string WaylandOutputOfScreen(const std::string& screen) {
    if (screen.rfind("wayland:", 0) == 0) return screen.substr(8);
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
// with the screen. A backend named on the command line that cannot be opened is an error (input
// that vanishes unseen looks like a working server); only "auto" falls back to the recorder,
// with a word on standard error.
bool BuildInput(const CommandLine& line, ChosenPlatform& chosen, std::string& error) {
    std::string kind = line.input;
    if (kind == "auto") {
        if (chosen.screenKind == "x11") kind = "xtest";
        else if (chosen.screenKind == "fbdev") kind = "uinput";
        else if (chosen.screenKind == "wayland") kind = "wayland";
        else kind = "virtual";
    }
    std::string failure;
    if (kind == "xtest") {
        const std::string display = XDisplayOfScreen(line.screen);
        if (auto input = platform::XTestInput::Open(display, failure)) {
            chosen.platform.input = std::move(input);
            std::fprintf(stderr, "tessmirel: input: XTest on %s\n",
                         display.empty() ? "$DISPLAY" : display.c_str());
            return true;
        }
    } else if (kind == "uinput") {
        if (auto input = platform::UinputInput::Open(platform::UinputInput::kDefaultPath,
                                                     chosen.screenWidth, chosen.screenHeight,
                                                     failure)) {
            chosen.platform.input = std::move(input);
            std::fprintf(stderr, "tessmirel: input: uinput\n");
            return true;
        }
    } else if (kind == "wayland") {
        const std::string output = WaylandOutputOfScreen(line.screen);
        if (auto input = platform::WaylandInput::Open(output, failure)) {
            std::fprintf(stderr, "tessmirel: input: Wayland virtual keyboard and pointer on %s, "
                                 "output %s\n",
                         input->DisplayName().c_str(), input->OutputName().c_str());
            chosen.platform.input = std::move(input);
            return true;
        }
    } else if (kind == "virtual") {
        UseVirtualInput(chosen);
        return true;
    } else {
        error = "unknown input '" + line.input + "'";
        return false;
    }
    if (line.input != "auto") {
        error = "input " + line.input + ": " + failure;
        return false;
    }
    std::fprintf(stderr, "tessmirel: input: auto: %s; falling back to the virtual recorder\n",
                 failure.c_str());
    UseVirtualInput(chosen);
    return true;
}

// The device files a viewer's file transfer reaches: everything below the files root, whose
// "\\" it is. A root that does not open as a directory is an error, not an empty device.
bool BuildFiles(const CommandLine& line, ChosenPlatform& chosen, std::string& error) {
    std::string root = line.files.empty() ? platform::UserHomeDirectory() : line.files;
    if (root.empty()) {
        error = "no home directory for the files root; name one with --files";
        return false;
    }
    auto files = std::make_unique<platform::PosixDeviceFiles>(root);
    if (!files->IsOpen()) {
        error = "files root '" + root + "' is not a directory that opens";
        return false;
    }
    std::fprintf(stderr, "tessmirel: files: %s (links %s)\n", root.c_str(),
                 files->Policy() == platform::SymlinkPolicy::FollowInsideRoot
                     ? "followed while they stay below it"
                     : "never followed");
    // A server killed mid-upload left its temporary file, which every viewer would be shown.
    const platform::LeftoverWalkResult leftovers = files->RemoveLeftoverUploads();
    if (leftovers.removed > 0)
        std::fprintf(stderr, "tessmirel: files: removed %zu unfinished upload(s) left by an earlier run\n",
                     leftovers.removed);
    chosen.platform.files = std::move(files);
    chosen.filesRoot = std::move(root);
    return true;
}

// The clipboard and the pointer's shape, for the modern protocol alone: the X display's own
// through XFixes, the virtual device's arrow and text line; other screens have none to share.
void BuildDesktop(const CommandLine& line, ChosenPlatform& chosen) {
    if (line.protocol != ProtocolMode::Modern) return;
    if (chosen.screenKind == "virtual" && chosen.virtualDevice) {
        chosen.platform.desktop = std::make_unique<platform::VirtualDesktopWatch>(*chosen.virtualDevice);
        std::fprintf(stderr, "tessmirel: desktop: the virtual device's arrow and text line\n");
        return;
    }
    if (chosen.screenKind != "x11") return;
    std::string failure;
    const std::string selection = line.primarySelection ? "PRIMARY" : "CLIPBOARD";
    if (auto watch = platform::X11DesktopWatch::Open(XDisplayOfScreen(line.screen), selection, failure)) {
        chosen.platform.desktop = std::move(watch);
        std::fprintf(stderr, "tessmirel: desktop: pointer shape and %s selection through XFixes\n",
                     selection.c_str());
    } else {
        std::fprintf(stderr, "tessmirel: desktop: no pointer shape or clipboard: %s\n", failure.c_str());
    }
}

}  // namespace

std::string HomeDirectory(const CommandLine& line) {
    std::string home =
        line.home.empty() ? platform::DefaultHomeDirectory(platform::ExecutablePath()) : line.home;
    if (home.empty() || home.back() != '/') home += '/';
    return home;
}

std::unique_ptr<ChosenPlatform> BuildPlatform(const CommandLine& line, const std::string& home, std::string& error) {
    auto chosen = std::make_unique<ChosenPlatform>();
    platform::Platform& p = chosen->platform;
    p.executablePath = platform::ExecutablePath();
    // A home given by hand that is not there is a mistake (a typo, a folder not made yet); taken
    // as a first start it would serve the defaults, which ask for no password.
    std::error_code homeError;
    if (!line.home.empty() && !std::filesystem::is_directory(line.home, homeError)) {
        error = "home directory '" + line.home + "' is not a directory";
        return nullptr;
    }
    p.homeDirectory = home;
    p.messageBoxes = std::make_unique<platform::StderrMessageBoxes>();
    p.random = std::make_unique<platform::SystemRandom>();
    p.system = std::make_unique<platform::LinuxSystemControl>();
    p.registry = std::make_unique<platform::XdgAutostartRegistry>(
        platform::XdgAutostartRegistry::DefaultAutostartDirectory(),
        LaunchArguments(line, p.homeDirectory),
        platform::DefaultHomeDirectory(p.executablePath, false));
    p.secrets = std::make_unique<platform::SodiumSecretStore>(
        platform::SodiumSecretStore::DefaultKeyDirectory());
    if (!BuildScreen(line, *chosen, error)) return nullptr;
    if (!BuildInput(line, *chosen, error)) return nullptr;
    if (!BuildFiles(line, *chosen, error)) return nullptr;
    BuildDesktop(line, *chosen);
    return chosen;
}

}  // namespace tessmirel
