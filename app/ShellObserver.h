#pragma once

#include <functional>

#include "app/TrayIcon.h"
#include "platform/UiLoop.h"
#include "server/ServerObserver.h"
#include "settings/ServerSettings.h"

namespace tessmirel {

// The shell's answer to the server's registry changes. Runs on the server's threads: it reads
// Icon and the outgoing socket under the settings lock at the moment of each event, and hands
// the notification-area work to the user-interface thread without waiting for it, so that a
// server stop that joins these threads on the user-interface thread cannot wait on itself.
class ShellObserver final : public ServerObserver {
public:
    // `connectToViewer` runs a reconnect on the calling (update) thread.
    ShellObserver(ServerSettings& settings, TrayIcon& trayIcon, platform::UiLoop& loop,
                  std::function<void()> connectToViewer)
        : settings_(settings),
          trayIcon_(trayIcon),
          loop_(loop),
          connectToViewer_(std::move(connectToViewer)) {}

    void OnConnectionAdded() override;
    void OnLastConnectionGone(int socket) override;
    void OnRegistryEmpty() override;

private:
    bool IconOn() const;
    void PostTrayImage(int icon);

    ServerSettings& settings_;
    TrayIcon& trayIcon_;
    platform::UiLoop& loop_;
    std::function<void()> connectToViewer_;
};

}  // namespace tessmirel
