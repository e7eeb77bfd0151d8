#pragma once

#include "app/ServerControl.h"
#include "app/TrayIcon.h"
#include "platform/OptionsSheetHost.h"
#include "platform/SystemControl.h"
#include "platform/UiLoop.h"
#include "log/DebugLog.h"
#include "settings/ServerSettings.h"

namespace tessmirel {

// The modal sheet "Tessmirel Options" with its pages Control, Options, Advanced and Out, and the
// one page procedure that serves them all. Runs on the user-interface thread; it writes the
// settings record under its lock, and the file only through "Quit".
class OptionsSheet final : public platform::OptionsPageProcedure {
public:
    struct Parts {
        ServerSettings& settings;
        ServerControl& server;
        DebugLog& log;
        TrayIcon& trayIcon;
        platform::SystemControl& system;
        platform::UiLoop& loop;
        platform::OptionsSheetHost* host;  // null: the device shows no sheet
    };

    explicit OptionsSheet(const Parts& parts) : parts_(parts) {}

    // Runs the sheet until it is closed; brings an open sheet to the front instead.
    void Show();

    // Each handles exactly the controls of the given page.
    void FillPage(platform::OptionsPage& page);
    void ApplyPage(platform::OptionsPage& page);

    void OnInitDialog(platform::OptionsPage& page) override { FillPage(page); }
    void OnApply(platform::OptionsPage& page) override { ApplyPage(page); }
    // Nothing is read back.
    void OnReset(platform::OptionsPage&) override {}
    void OnCommand(platform::OptionsPage& page, int id) override;

private:
    void StartOrStop(platform::OptionsPage& page);
    void Quit();
    void SwitchLogging();
    bool IconOn() const;

    Parts parts_;
};

}  // namespace tessmirel
