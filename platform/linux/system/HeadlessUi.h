#pragma once

#include <memory>
#include <string>

#include "platform/UserInterface.h"
#include "platform/linux/system/HeadlessUiLoop.h"
#include "platform/linux/system/UnixInstanceChannel.h"

namespace tessmirel::platform {

// A run without the control panel: the loop and the single-instance channel, no notification
// area, no options sheet; message boxes stay on standard error. Links no toolkit.
class HeadlessUi final : public UserInterface {
public:
    explicit HeadlessUi(const std::string& channelDirectory)
        : channel_(channelDirectory, loop_) {}

    UiLoop& Loop() override { return loop_; }
    InstanceChannel& Channel() override { return channel_; }
    std::unique_ptr<MessageBoxes> MakeMessageBoxes() override { return nullptr; }
    TrayArea* Tray() override { return nullptr; }
    OptionsSheetHost* SheetHost() override { return nullptr; }

private:
    HeadlessUiLoop loop_;
    UnixInstanceChannel channel_;  // after the loop it posts to
};

}  // namespace tessmirel::platform
