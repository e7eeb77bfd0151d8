#include "app/PageTemplates.h"

#include "app/Resources.h"

namespace tessmirel {

namespace {

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogTemplate;
using platform::kNoControlId;

DialogControl Control(int id, ControlKind kind, const char* text, int x, int y, int width,
                      int height) {
    DialogControl control;
    control.id = id;
    control.kind = kind;
    control.text = text;
    control.x = x;
    control.y = y;
    control.width = width;
    control.height = height;
    return control;
}

DialogControl Label(const char* text, int x, int y, int width, int height) {
    return Control(kNoControlId, ControlKind::Label, text, x, y, width, height);
}

DialogControl ScrollingEdit(int id, int x, int y, int width, int height) {
    DialogControl control = Control(id, ControlKind::EditBox, "", x, y, width, height);
    control.scrollsHorizontally = true;
    return control;
}

DialogTemplate ControlTemplate() {
    DialogControl logo = Control(kNoControlId, ControlKind::Picture, "", 7, 7, 93, 29);
    logo.bitmap = kLogoBitmap;
    return {kControlPage,
            "Control",
            131,
            130,
            {
                Control(kStartStopButton, ControlKind::PushButton, "Start VNC Server", 8, 43, 95, 14),
                Control(kSoftResetButton, ControlKind::PushButton, "Soft Reset Device", 8, 79, 95, 14),
                Control(kConnectButton, ControlKind::PushButton, "Connect To Viewer", 8, 61, 95, 14),
                Control(kQuitButton, ControlKind::PushButton, "Quit", 8, 97, 95, 14),
                logo,
                Control(kVersionLabel, ControlKind::Label, "v. 1.4.1.0", 55, 115, 47, 8),
            }};
}

DialogTemplate OptionsTemplate() {
    return {kOptionsPage,
            "Options",
            126,
            77,
            {
                Control(kEncodingList, ControlKind::DropDownList, "", 46, 22, 53, 53),
                Label("Encoding:", 7, 24, 32, 8),
                Label("Password:", 7, 55, 34, 8),
                Control(kPasswordBox, ControlKind::PasswordBox, "", 46, 52, 52, 13),
                Label("Name:", 7, 8, 22, 8),
                Control(kNameBox, ControlKind::EditBox, "", 31, 7, 40, 13),
                Control(kSecurityList, ControlKind::DropDownList, "", 46, 37, 53, 53),
                Label("Security:", 7, 40, 28, 8),
                Label("Display:", 73, 9, 27, 8),
                Control(kDisplayBox, ControlKind::EditBox, "", 101, 7, 18, 13),
            }};
}

DialogTemplate AdvancedTemplate() {
    return {kAdvancedPage,
            "Advanced",
            119,
            77,
            {
                Control(kLoggingCheck, ControlKind::CheckBox, "Enable Logging", 7, 22, 76, 10),
                Label("Update Frequency [ms]:", 7, 8, 79, 8),
                Control(kFrequencyBox, ControlKind::EditBox, "", 87, 7, 24, 13),
                Control(kAutostartCheck, ControlKind::CheckBox, "Autostart", 7, 33, 44, 10),
                Control(kSilentCheck, ControlKind::CheckBox, "Silent Startup", 7, 44, 58, 10),
                Control(kIconCheck, ControlKind::CheckBox, "Show Taskbar Icon", 7, 55, 78, 10),
            }};
}

DialogTemplate OutTemplate() {
    return {kOutPage,
            "Out",
            117,
            84,
            {
                Label("IP of the listening viewer:", 7, 11, 103, 8),
                ScrollingEdit(kViewerIPBox, 7, 20, 79, 14),
                Label("Port:", 7, 40, 16, 8),
                ScrollingEdit(kViewerPortBox, 26, 38, 29, 14),
                Label("Id:", 7, 60, 10, 8),
                ScrollingEdit(kRepeaterIdBox, 26, 57, 29, 14),
            }};
}

}  // namespace

const std::vector<platform::DialogTemplate>& OptionsPageTemplates() {
    static const std::vector<platform::DialogTemplate> templates = {
        ControlTemplate(), OptionsTemplate(), AdvancedTemplate(), OutTemplate()};
    return templates;
}

}  // namespace tessmirel
