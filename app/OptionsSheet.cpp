#include "app/OptionsSheet.h"

#include <functional>
#include <string>
#include <vector>

#include "app/DialogText.h"
#include "app/PageTemplates.h"
#include "app/SoftReset.h"

namespace tessmirel {

namespace {

constexpr const char* kCaption = "Tessmirel Options";
constexpr const char* kStartText = "Start VNC Server";
constexpr const char* kStopText = "Stop VNC Server";
constexpr int kHextile = 5;
constexpr int kRaw = 0;

struct NumberField {
    int control;
    std::int32_t ServerSettings::*field;
};

constexpr NumberField kNumberFields[] = {{kDisplayBox, &ServerSettings::display},
                                         {kFrequencyBox, &ServerSettings::frequency},
                                         {kViewerPortBox, &ServerSettings::viewerPort},
                                         {kRepeaterIdBox, &ServerSettings::repeaterId}};

struct TextField {
    int control;
    std::string ServerSettings::*field;
};

constexpr TextField kTextFields[] = {{kNameBox, &ServerSettings::name},
                                     {kPasswordBox, &ServerSettings::password},
                                     {kViewerIPBox, &ServerSettings::viewerIP}};

struct SwitchField {
    int control;
    std::int32_t ServerSettings::*field;
};

constexpr SwitchField kSwitchFields[] = {{kAutostartCheck, &ServerSettings::autostart},
                                         {kSilentCheck, &ServerSettings::silent},
                                         {kIconCheck, &ServerSettings::icon}};

}  // namespace

void OptionsSheet::Show() {
    platform::OptionsSheetHost* host = parts_.host;
    if (host == nullptr) return;
    if (host->IsOpen()) {
        host->BringToFront();
        return;
    }
    host->Run(kCaption, OptionsPageTemplates(), *this);
}

void OptionsSheet::FillPage(platform::OptionsPage& page) {
    const ServerSettings& s = parts_.settings;
    for (const NumberField& number : kNumberFields)
        if (page.HasControl(number.control)) page.SetText(number.control, std::to_string(s.*number.field));
    for (const TextField& text : kTextFields)
        if (page.HasControl(text.control)) page.SetText(text.control, s.*text.field);
    if (page.HasControl(kEncodingList)) {
        page.AddListEntry(kEncodingList, "Hextile");
        page.AddListEntry(kEncodingList, "Raw");
        page.Select(kEncodingList, s.encoding == kHextile ? 0 : s.encoding == kRaw ? 1 : -1);
    }
    if (page.HasControl(kSecurityList)) {
        page.AddListEntry(kSecurityList, "None");
        page.AddListEntry(kSecurityList, "Pwd");
        page.Select(kSecurityList, s.security == kSecurityNone ? 0 : 1);
    }
    if (page.HasControl(kLoggingCheck)) page.SetChecked(kLoggingCheck, s.logging);
    for (const SwitchField& on : kSwitchFields)
        if (page.HasControl(on.control)) page.SetChecked(on.control, s.*on.field != 0);
    if (page.HasControl(kStartStopButton))
        page.SetText(kStartStopButton, parts_.server.IsRunning() ? kStopText : kStartText);
}

void OptionsSheet::ApplyPage(platform::OptionsPage& page) {
    // The page is read first and the record written after, so that the settings lock is not
    // held while the page's controls are asked.
    std::vector<std::function<void(ServerSettings&)>> stores;
    for (const NumberField& number : kNumberFields)
        if (page.HasControl(number.control)) {
            std::int32_t value = DialogTextToNumber(LimitDialogText(page.Text(number.control)));
            stores.push_back([field = number.field, value](ServerSettings& s) { s.*field = value; });
        }
    for (const TextField& text : kTextFields)
        if (page.HasControl(text.control)) {
            std::string value = LimitDialogText(page.Text(text.control));
            stores.push_back([field = text.field, value](ServerSettings& s) { s.*field = value; });
        }
    if (page.HasControl(kEncodingList)) {
        std::int32_t value = page.Selection(kEncodingList) == 0 ? kHextile : kRaw;
        stores.push_back([value](ServerSettings& s) { s.encoding = value; });
    }
    if (page.HasControl(kSecurityList)) {
        std::int32_t value = page.Selection(kSecurityList) == 0 ? kSecurityNone : kSecurityPassword;
        stores.push_back([value](ServerSettings& s) { s.security = value; });
    }
    if (page.HasControl(kLoggingCheck)) {
        bool value = page.IsChecked(kLoggingCheck);
        DebugLog& log = parts_.log;
        stores.push_back([value, &log](ServerSettings& s) {
            s.logging = value;
            log.SetEnabled(value);
        });
    }
    for (const SwitchField& on : kSwitchFields)
        if (page.HasControl(on.control)) {
            std::int32_t value = page.IsChecked(on.control) ? 1 : 0;
            stores.push_back([field = on.field, value](ServerSettings& s) { s.*field = value; });
        }
    {
        std::lock_guard<std::mutex> hold(parts_.settings.SettingsLock());
        for (const auto& store : stores) store(parts_.settings);
    }
    // The user has set the record: "Quit" may now save it over a file that did not load. Only
    // the page that holds Security counts: applying the command page alone sets nothing, and
    // would turn a file that asked for a password into the defaults, which ask for none.
    if (page.HasControl(kSecurityList)) parts_.settings.AllowReplacingUnloadedFile();
}

void OptionsSheet::OnCommand(platform::OptionsPage& page, int id) {
    switch (id) {
        case kStartStopButton:
            StartOrStop(page);
            break;
        case kConnectButton:
            parts_.server.ConnectToViewer();
            break;
        case kSoftResetButton:
            SoftReset(parts_.system);
            break;
        case kQuitButton:
            Quit();
            break;
        case kLoggingCheck:
            SwitchLogging();
            break;
        default:
            break;
    }
}

// Acts on the server's actual state, whatever the button says.
void OptionsSheet::StartOrStop(platform::OptionsPage& page) {
    if (parts_.server.IsRunning()) {
        parts_.server.Stop();
        page.SetText(kStartStopButton, kStartText);
    } else {
        parts_.server.Start();
        page.SetText(kStartStopButton, kStopText);
    }
}

// Saves the record as it is (what is typed but not applied is not saved), closes the log so
// that nothing more lands in it, also not from the stopping server, and ends the loops.
void OptionsSheet::Quit() {
    parts_.settings.Save();
    parts_.log.Close();
    if (IconOn()) parts_.trayIcon.DeleteTrayIcon();
    if (parts_.server.IsRunning()) parts_.server.Stop();
    parts_.loop.PostQuit(0);
}

// Takes effect at once, whether the sheet is confirmed or cancelled later.
void OptionsSheet::SwitchLogging() {
    ServerSettings& s = parts_.settings;
    if (s.logging) {
        parts_.log.Close();
        std::lock_guard<std::mutex> hold(s.SettingsLock());
        s.logging = false;
        parts_.log.SetEnabled(false);
    } else {
        {
            std::lock_guard<std::mutex> hold(s.SettingsLock());
            s.logging = true;
            parts_.log.SetEnabled(true);
        }
        parts_.log.Open();
    }
}

bool OptionsSheet::IconOn() const {
    std::lock_guard<std::mutex> hold(parts_.settings.SettingsLock());
    return parts_.settings.icon != 0;
}

}  // namespace tessmirel
