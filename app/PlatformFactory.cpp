#include "app/PlatformFactory.h"

#include <cstdio>

#include "platform/linux/system/ExecutablePath.h"
#include "platform/linux/system/LinuxSystemControl.h"
#include "platform/linux/system/StderrMessageBoxes.h"
#include "platform/linux/system/SystemRandom.h"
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

}  // namespace

std::unique_ptr<ChosenPlatform> BuildPlatform(const CommandLine& line, std::string& error) {
    auto chosen = std::make_unique<ChosenPlatform>();
    platform::Platform& p = chosen->platform;
    p.executablePath = platform::ExecutablePath();
    p.homeDirectory = line.home.empty() ? platform::DirectoryOf(p.executablePath) : line.home;
    if (p.homeDirectory.back() != '/') p.homeDirectory += '/';
    p.messageBoxes = std::make_unique<platform::StderrMessageBoxes>();
    p.random = std::make_unique<platform::SystemRandom>();
    p.system = std::make_unique<platform::LinuxSystemControl>();
    if (!BuildScreen(line, *chosen, error)) return nullptr;
    return chosen;
}

}  // namespace tessmirel
