#pragma once

#include <functional>

#include "app/OptionsSheet.h"
#include "app/RfbServerControl.h"
#include "app/ShellObserver.h"
#include "app/TrayIcon.h"
#include "platform/InstanceChannel.h"
#include "platform/OptionsSheetHost.h"
#include "platform/Platform.h"
#include "platform/TrayArea.h"
#include "platform/UiLoop.h"
#include "log/DebugLog.h"
#include "server/RfbServer.h"
#include "settings/ServerSettings.h"

namespace tessmirel {

// What the shell borrows; owned by main (or a test) and alive for as long as the shell runs.
struct ShellParts {
    platform::Platform& platform;  // message boxes, the restart
    ServerSettings& settings;
    DebugLog& log;
    RfbServer& server;
    platform::UiLoop& loop;
    platform::TrayArea* tray = nullptr;               // null: no notification area
    platform::OptionsSheetHost* sheetHost = nullptr;  // null: no options sheet
    platform::InstanceChannel* channel = nullptr;     // null: no second instance asks
    // The settings file did not load: the server is not started at creation, and the sheet
    // opens at start-up whatever Silent says, for the user to set the settings right.
    bool holdServer = false;
};

// The hidden main window: it owns the options sheet and the shell's observer, starts the server
// as it is created, and answers the messages the window would get. Never shown.
class MainWindow {
public:
    explicit MainWindow(ShellParts& parts);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creation: the shell's observer goes to the server, which starts with the six server
    // settings (unless holdServer); the start's result is not looked at. False when the window
    // cannot be made.
    bool Create();
    // Destruction from outside: the icon is removed (when Icon is on) and the loop ends with 0.
    // Nothing is saved.
    void Destroy();
    // A second instance asks for the sheet.
    void ShowOptions() { sheet_.Show(); }

    platform::WindowHandle Handle() const;
    TrayIcon& Tray() { return trayIcon_; }
    ServerControl& Server() { return serverControl_; }
    OptionsSheet& Sheet() { return sheet_; }
    bool IconOn() const;

private:
    ShellParts& parts_;
    TrayIcon trayIcon_;
    ShellObserver observer_;
    RfbServerControl serverControl_;
    OptionsSheet sheet_;
};

// The entry point after the settings are loaded and the log is open: creates the main window,
// shows the sheet unless Silent, adds the icon when Icon is on, calls `afterStartUp` and runs
// the loop until the quit message. The server is stopped in order before it returns. The exit
// code: 0 when the window cannot be created, else the quit message's code.
int RunShell(ShellParts& parts, MainWindow& window, const std::function<void()>& afterStartUp);

}  // namespace tessmirel
