#pragma once

#include <memory>

#include "platform/InstanceChannel.h"
#include "platform/MessageBoxes.h"
#include "platform/OptionsSheetHost.h"
#include "platform/TrayArea.h"
#include "platform/UiLoop.h"

namespace tessmirel::platform {

// The user-interface backends of one run, for the process's user-interface thread (the one that
// creates them): the control panel's, or the headless shell's on standard error.
class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual UiLoop& Loop() = 0;
    virtual InstanceChannel& Channel() = 0;
    // Boxes shown as widgets; null when the boxes stay on standard error (headless).
    virtual std::unique_ptr<MessageBoxes> MakeMessageBoxes() = 0;
    // Null when there is no notification area (headless).
    virtual TrayArea* Tray() = 0;
    // Null when there is no options sheet (headless).
    virtual OptionsSheetHost* SheetHost() = 0;
};

}  // namespace tessmirel::platform
