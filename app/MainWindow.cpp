#include "app/MainWindow.h"

#include "app/Resources.h"

namespace tessmirel {

MainWindow::MainWindow(ShellParts& parts)
    : parts_(parts),
      trayIcon_(parts.tray, *parts.platform.messageBoxes),
      observer_(parts.settings, trayIcon_, parts.loop,
                [this] { serverControl_.ReconnectToViewer(); }),
      serverControl_({parts.server, parts.settings, observer_, parts.log,
                      *parts.platform.messageBoxes, parts.loop, Handle()}),
      sheet_({parts.settings, serverControl_, parts.log, trayIcon_, *parts.platform.system,
              parts.loop, parts.sheetHost}) {}

platform::WindowHandle MainWindow::Handle() const {
    return reinterpret_cast<platform::WindowHandle>(this);
}

bool MainWindow::IconOn() const {
    std::lock_guard<std::mutex> hold(parts_.settings.SettingsLock());
    return parts_.settings.icon != 0;
}

bool MainWindow::Create() {
    if (!parts_.holdServer) serverControl_.Start();
    return true;
}

void MainWindow::Destroy() {
    if (IconOn()) trayIcon_.DeleteTrayIcon();
    parts_.loop.PostQuit(0);
}

int RunShell(ShellParts& parts, MainWindow& window, const std::function<void()>& afterStartUp) {
    // Closed from outside before the window was made: nothing is started.
    if (parts.loop.QuitPosted()) return 0;
    parts.loop.SetCloseHandler([&window] { window.Destroy(); });
    if (parts.channel != nullptr) parts.channel->SetRequestHandler([&window] { window.ShowOptions(); });
    if (!window.Create()) return 0;

    bool silent = false;
    {
        std::lock_guard<std::mutex> hold(parts.settings.SettingsLock());
        silent = parts.settings.silent != 0;
    }
    // The sheet is modal: start-up goes on when the user has closed it.
    if (!silent || parts.holdServer) window.ShowOptions();
    // A quit from the start-up sheet ("Quit", or a close from outside) has already removed the
    // icon; adding it now would show the icon of a program that is ending.
    if (!parts.loop.QuitPosted()) {
        if (window.IconOn()) window.Tray().UpdateTrayIcon(kIdleTrayIcon, platform::TrayAction::Add);
        if (afterStartUp) afterStartUp();
    }
    int code = parts.loop.Run();
    // Closed from outside: the server's threads are ended in order before the process ends.
    if (window.Server().IsRunning()) window.Server().Stop();
    return code;
}

}  // namespace tessmirel
