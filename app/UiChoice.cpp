#include "app/UiChoice.h"

#include <cstdio>

#include "app/Resources.h"
#include "platform/linux/system/ExecutablePath.h"
#include "platform/linux/system/HeadlessUi.h"
#include "platform/linux/system/PanelLoader.h"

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
    bool missing = false;
    std::unique_ptr<platform::PanelLoader> panel = platform::PanelLoader::Load(
        platform::PanelModulePath(platform::ExecutablePath(), TESSMIREL_PANEL_FROM_BINDIR), missing,
        error);
    if (!panel) {
        if (missing) error += "; install the package tessmirel-panel";
        if (ui == "qt") {
            error = "--ui qt: " + error;
            return nullptr;
        }
        std::fprintf(stderr, "tessmirel: ui: %s; serving headless\n", error.c_str());
        error.clear();
        return Headless(home, headless);
    }
    const bool opens = panel->Entry().displayOpens();
    if (ui == "qt" && !opens) {
        error = "--ui qt: no display opens (set DISPLAY or QT_QPA_PLATFORM)";
        return nullptr;
    }
    if (!opens) return Headless(home, headless);
    headless = false;
    return panel->Entry().create(argc, argv, ApplicationResources(), home);
}

}  // namespace tessmirel
