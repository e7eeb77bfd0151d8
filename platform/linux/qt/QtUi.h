#pragma once

#include <memory>
#include <string>

#include "platform/ImageResource.h"
#include "platform/InstanceChannel.h"
#include "platform/MessageBoxes.h"
#include "platform/OptionsSheetHost.h"
#include "platform/TrayArea.h"
#include "platform/UiLoop.h"

namespace tessmirel::platform {

enum class UiKind {
    Widgets,   // message boxes, notification area and options sheet on a display
    Headless,  // no display: boxes on standard error, no sheet, no notification area
};

// The kind that --ui asks for: "qt", "headless", or "auto" (widgets when a display opens).
// False with `error` when "qt" is asked for and no display opens.
bool ChooseUiKind(const std::string& ui, UiKind& kind, std::string& error);

// The application object and the user-interface backends built on it, for the process's
// user-interface thread (the one that creates it). Hides Qt from its users.
class QtUi {
public:
    // `argc` and `argv` must outlive the object. The channel lives in `channelDirectory`.
    QtUi(UiKind kind, int& argc, char** argv, const ResourceImages& resources,
         const std::string& channelDirectory);
    ~QtUi();
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    UiLoop& Loop();
    InstanceChannel& Channel();
    // Boxes shown as widgets; null when headless.
    std::unique_ptr<MessageBoxes> MakeMessageBoxes();
    // Null when headless.
    TrayArea* Tray();
    OptionsSheetHost* SheetHost();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tessmirel::platform
