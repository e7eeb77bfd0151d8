#include "app/ShellObserver.h"

#include "app/Resources.h"

namespace tessmirel {

bool ShellObserver::IconOn() const {
    std::lock_guard<std::mutex> hold(settings_.SettingsLock());
    return settings_.icon != 0;
}

void ShellObserver::PostTrayImage(int icon) {
    TrayIcon& trayIcon = trayIcon_;
    loop_.Post([&trayIcon, icon] { trayIcon.UpdateTrayIcon(icon, platform::TrayAction::Modify); });
}

void ShellObserver::OnConnectionAdded() {
    if (IconOn()) PostTrayImage(kConnectedTrayIcon);
}

void ShellObserver::OnLastConnectionGone(int socket) {
    bool outgoing = false;
    {
        std::lock_guard<std::mutex> hold(settings_.SettingsLock());
        outgoing = socket == settings_.outgoingSocket;
    }
    // The application connects out again when the connection it opened itself was the last.
    if (outgoing) connectToViewer_();
}

void ShellObserver::OnRegistryEmpty() {
    if (IconOn()) PostTrayImage(kIdleTrayIcon);
}

}  // namespace tessmirel
