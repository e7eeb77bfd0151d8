// The control panel module's one entry point (see platform/PanelModule.h). Built into the
// module only: the static library that the tests link has no exported entry.
#include "platform/PanelModule.h"
#include "platform/linux/qt/QtUi.h"

namespace {

std::unique_ptr<tessmirel::platform::UserInterface> CreatePanel(
    int& argc, char** argv, const tessmirel::platform::ResourceImages& resources,
    const std::string& channelDirectory) {
    return std::make_unique<tessmirel::platform::QtUi>(argc, argv, resources, channelDirectory);
}

const tessmirel::platform::PanelEntry kEntry{tessmirel::platform::kPanelInterfaceVersion,
                                             &CreatePanel};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tessmirel::platform::PanelEntry*
tessmirel_panel_entry();

extern "C" const tessmirel::platform::PanelEntry* tessmirel_panel_entry() { return &kEntry; }
