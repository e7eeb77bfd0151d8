#pragma once

#include "app/ServerControl.h"
#include "platform/MessageBoxes.h"
#include "platform/Platform.h"
#include "platform/UiLoop.h"
#include "log/DebugLog.h"
#include "server/RfbServer.h"
#include "server/ServerObserver.h"
#include "settings/ServerSettings.h"

namespace tessmirel {

// The shell's hold on the one RfbServer of the process.
class RfbServerControl final : public ServerControl {
public:
    struct Parts {
        RfbServer& server;
        ServerSettings& settings;
        ServerObserver& observer;
        DebugLog& log;
        platform::MessageBoxes& messageBoxes;
        platform::UiLoop& loop;
        platform::WindowHandle window;
    };

    explicit RfbServerControl(const Parts& parts) : parts_(parts) {}

    bool IsRunning() const override { return parts_.server.IsRunning(); }
    void Start() override;
    // The server's threads may be waiting for the user-interface thread (a message box) while
    // this thread joins them; the loop is told so that they do not wait for it.
    void Stop() override;
    void ConnectToViewer() override;
    // Connects out again after the outgoing connection was the last to go; on the update thread.
    void ReconnectToViewer();

private:
    Parts parts_;
};

}  // namespace tessmirel
