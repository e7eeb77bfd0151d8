#pragma once

#include <memory>
#include <string>

#include "platform/ImageResource.h"
#include "platform/UserInterface.h"

namespace tessmirel::platform {

// The control panel: the application object and the user-interface backends built on it
// (message boxes, notification area, options sheet, the single-instance channel), for the
// process's user-interface thread (the one that creates it). Hides Qt from its users.
class QtUi final : public UserInterface {
public:
    // `argc` and `argv` must outlive the object. The channel lives in `channelDirectory`.
    QtUi(int& argc, char** argv, const ResourceImages& resources,
         const std::string& channelDirectory);
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    UiLoop& Loop() override;
    InstanceChannel& Channel() override;
    std::unique_ptr<MessageBoxes> MakeMessageBoxes() override;
    TrayArea* Tray() override;
    OptionsSheetHost* SheetHost() override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tessmirel::platform
