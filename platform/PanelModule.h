#pragma once

#include <memory>
#include <string>

#include "platform/ImageResource.h"
#include "platform/UserInterface.h"

namespace tessmirel::platform {

// The control panel is a module of its own (it carries the desktop toolkit, which a headless
// device does without): the program loads it only when the panel may be shown, and finds in it
// one function of C linkage, kPanelEntryName, that returns the module's PanelEntry. Program and
// module come from the same build, so the entry's C++ types are shared as they are; the version
// turns away a module of another build whose types may differ.
inline constexpr int kPanelInterfaceVersion = 2;
inline constexpr char kPanelEntryName[] = "tessmirel_panel_entry";

struct PanelEntry {
    int version = kPanelInterfaceVersion;
    // The panel's backends: the toolkit's application object, its loop, the single-instance
    // channel in `channelDirectory`, the notification area and the options sheet. `argc` and
    // `argv` must outlive the result.
    std::unique_ptr<UserInterface> (*create)(int& argc, char** argv, const ResourceImages& resources,
                                             const std::string& channelDirectory) = nullptr;
};

// The type of the module's entry function.
using PanelEntryFunction = const PanelEntry* (*)();

}  // namespace tessmirel::platform
