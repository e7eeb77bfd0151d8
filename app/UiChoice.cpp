#include "app/UiChoice.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/Resources.h"
#include "platform/linux/system/ExecutablePath.h"
#include "platform/linux/system/HeadlessUi.h"
#include "platform/linux/system/PanelLoader.h"
#include "platform/linux/x11/DisplayProbe.h"

namespace tessmirel {

namespace {

std::unique_ptr<platform::UserInterface> Headless(const std::string& home, bool& headless) {
    headless = true;
    return std::make_unique<platform::HeadlessUi>(home);
}

}  // namespace

std::unique_ptr<platform::UserInterface> ChooseUserInterface(const std::string& ui, int& argc,
                                                             char** argv, const std::string& home,
                                                             bool& headless, std::string& error) {
    if (ui == "headless") return Headless(home, headless);
    const std::string path =
        platform::PanelModulePath(platform::ExecutablePath(), TESSMIREL_PANEL_FROM_BINDIR);
    std::error_code missing;
    if (path.empty() || !std::filesystem::exists(path, missing)) {
        const std::string why = "the control panel is not installed (" +
                                (path.empty() ? std::string("no path") : path) +
                                "); install the package tessmirel-panel";
        if (ui == "qt") {
            error = "--ui qt: " + why;
            return nullptr;
        }
        std::fprintf(stderr, "tessmirel: ui: %s; serving headless\n", why.c_str());
        return Headless(home, headless);
    }
    // Without a display there is no panel to show: it is not even loaded.
    if (!platform::DisplayOpens()) {
        if (ui == "qt") {
            error = "--ui qt: no display opens (set DISPLAY or QT_QPA_PLATFORM)";
            return nullptr;
        }
        return Headless(home, headless);
    }
    std::unique_ptr<platform::PanelLoader> panel = platform::PanelLoader::Load(path, error);
    if (!panel) {
        if (ui == "qt") {
            error = "--ui qt: " + error;
            return nullptr;
        }
        std::fprintf(stderr, "tessmirel: ui: %s; serving headless\n", error.c_str());
        error.clear();
        return Headless(home, headless);
    }
    headless = false;
    return panel->Entry().create(argc, argv, ApplicationResources(), home);
}

}  // namespace tessmirel
