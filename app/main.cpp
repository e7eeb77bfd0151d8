// The entry point: one instance only; loads the settings, opens the log, creates the hidden main
// window (which starts the server), shows the options sheet and the notification-area icon, and
// runs the user-interface loop until "Quit" or a close from outside.
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/TlsSetUp.h"
#include "app/MainWindow.h"
#include "app/PlatformFactory.h"
#include "app/Resources.h"
#include "app/SetPassword.h"
#include "app/StartUpNotices.h"
#include "app/UiChoice.h"
#include "platform/linux/files/PosixReplacementFile.h"
#include "platform/linux/system/FrameMemory.h"
#include "platform/linux/system/HomeOwner.h"
#include "platform/linux/system/RunningInstance.h"
#include "platform/linux/system/TerminationSignals.h"
#include "platform/linux/web/WebListener.h"
#include "platform/linux/web/WebRoot.h"
#include "platform/linux/x11/X11DisplayLoss.h"
#include "rfb/ConnectionServices.h"
#include "log/DebugLog.h"
#include "server/RfbServer.h"
#include "server/WebViewerAdoption.h"
#include "settings/ServerSettings.h"

namespace {

constexpr const char* kVersion = "1.4.1.0";

// A folder as a person reads it: without the trailing "/" the program keeps on its homes.
std::string FolderText(std::string folder) {
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The password is sealed with the caller's own key: sealed by another user (root, say, on the
// service's home) it would not open for the home's owner, and the service would refuse to start.
// Empty when the caller owns the home (or its owner cannot be read: the store then says why).
std::string ForeignHomeText(const std::string& home) {
    std::optional<tessmirel::platform::DirectoryOwnership> ownership =
        tessmirel::platform::OwnershipOf(home);
    if (!ownership || ownership->callerOwns) return {};
    const std::string directory = FolderText(home);
    return "the home " + directory + " belongs to " + ownership->owner + ", not to " +
           ownership->caller + ": a password set by " + ownership->caller +
           " would not open for it. Run it as the owner: sudo -u " + ownership->owner +
           " -H tessmirel --home " + directory + " --set-password";
}

// A web root without noVNC's page serves nothing a browser can use: said at start, not at the
// first page load.
void ReportMissingWebPage(const std::string& root) {
    const tessmirel::platform::WebRoot webRoot(root);
    const std::string page(tessmirel::platform::WebRoot::kStartPage.substr(
        0, tessmirel::platform::WebRoot::kStartPage.find('?')));
    if (webRoot.Resolve("/" + page).status == 200) return;
    std::fprintf(stderr,
                 "tessmirel: web: %s holds no noVNC page (%s); install the package novnc or name "
                 "its folder with --web-root\n",
                 root.c_str(), page.c_str());
}

}  // namespace

// For LeakSanitizer builds with the control panel: fontconfig (under Qt's font database) and
// libdbus (under Qt's notification-area lookup) keep a few blocks for the life of the process
// and never free them. They are not the program's and are not reported.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    using namespace tessmirel;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    std::optional<CommandLine> line = ParseCommandLine(arguments, error);
    if (!line) {
        std::fprintf(stderr, "tessmirel: %s\n%s", error.c_str(), UsageText().c_str());
        return 2;
    }
    if (line->help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (line->version) {
        std::printf("tessmirel %s\n", kVersion);
        return 0;
    }

    // Before any thread exists (the application object starts some), so that only the
    // user-interface loop receives them.
    platform::BlockTerminationSignals();
    platform::KeepLargeBuffersMapped();
    // Worked out once: for an installed program it makes the folder.
    const std::string home = HomeDirectory(*line);
    auto buildPlatform = [&]() -> std::unique_ptr<ChosenPlatform> {
        std::unique_ptr<ChosenPlatform> built = BuildPlatform(*line, home, error);
        if (!built) std::fprintf(stderr, "tessmirel: %s\n", error.c_str());
        return built;
    };
    if (line->setPassword) {
        std::unique_ptr<ChosenPlatform> chosen = buildPlatform();
        if (!chosen) return 2;
        // The running instance holds the settings it loaded and writes them back at its Quit,
        // over the new password.
        if (platform::InstanceRunsIn(chosen->platform.homeDirectory)) {
            std::fprintf(stderr,
                         "tessmirel: an instance is running with the home %s; quit it first (its "
                         "Quit would write its own settings back over the new password)\n",
                         chosen->platform.homeDirectory.c_str());
            return 1;
        }
        if (const std::string foreign = ForeignHomeText(chosen->platform.homeDirectory);
            !foreign.empty()) {
            std::fprintf(stderr, "tessmirel: %s\n", foreign.c_str());
            return 1;
        }
        return SetPassword(chosen->platform, TerminalPasswordPrompt());
    }

    bool headless = true;
    std::unique_ptr<platform::UserInterface> chosenUi =
        ChooseUserInterface(line->ui, argc, argv, home, headless, error);
    if (!chosenUi) {
        std::fprintf(stderr, "tessmirel: %s\n", error.c_str());
        return 2;
    }
    platform::UserInterface& ui = *chosenUi;
    // A second instance asks the running one to show its options sheet and ends when that
    // sheet is closed: it loads no settings and starts nothing.
    if (!ui.Channel().ClaimFirstInstance()) {
        std::fprintf(stderr,
                     "tessmirel: an instance is already running with the home %s; this one ends\n",
                     FolderText(home).c_str());
        return 1;
    }
    // A close from outside before the main window exists (while a start-up message box waits,
    // say) ends the program; the main window takes this over when it is created.
    ui.Loop().SetCloseHandler([&ui] { ui.Loop().PostQuit(0); });

    std::unique_ptr<ChosenPlatform> chosen = buildPlatform();
    if (!chosen) return 2;
    platform::Platform& device = chosen->platform;
    if (std::unique_ptr<platform::MessageBoxes> boxes = ui.MakeMessageBoxes())
        device.messageBoxes = std::move(boxes);

    ServerSettings settings(device);
    // Only the first start, with no settings file at all, takes the defaults; a file that is
    // there but does not load is never served with less protection than it asks for.
    const bool loaded = settings.Load();
    const bool settingsFailed = !loaded && settings.LoadFailure().has_value();
    if (!loaded && !settingsFailed) settings.SetDefaults();

    DebugLog log(device.homeDirectory, *device.messageBoxes);
    log.SetEnabled(settings.logging);
    log.Open();
    if (settingsFailed) {
        const std::string failure = SettingsFailureText(settings);
        std::fprintf(stderr, "tessmirel: %s\n", failure.c_str());
        log.Write("# " + failure + "\n");
        // Headless there is no sheet to set it right in: the service manager sees a failure.
        if (headless) {
            log.Close();
            return 1;
        }
        device.messageBoxes->Show(failure, "Tessmirel", platform::MessageIcon::Error);
    } else if (std::string warning = OpenServerWarning(settings, chosen->filesRoot);
               !warning.empty()) {
        std::fprintf(stderr, "tessmirel: %s\n", warning.c_str());
    }

    std::string tlsError;
    std::unique_ptr<platform::TlsChannels> tls = SetUpTls(*line, device.homeDirectory, tlsError);
    if (!tls && !tlsError.empty()) {
        std::fprintf(stderr, "tessmirel: TLS cannot be offered: %s\n", tlsError.c_str());
        log.Close();
        return 1;
    }
    SharedCipher cipher;
    std::mutex inputLock;
    ConnectionServices services{device, log, cipher, inputLock};
    services.fileTransfer = line->fileTransfer;
    services.tls = tls.get();
    services.tlsRequired = line->tls == "required";
    RfbServer server(services);
    server.SetUpdateMode(line->updates);
    server.SetProtocolMode(line->protocol);
    server.SetMaxUpdateRate(line->maxFps);
    server.SetExclusiveRefuses(line->exclusiveRefuses);
    server.SetListenAddresses(line->listen);
    // Headless, nobody reads the box: a listener that cannot be opened ends the program with
    // status 1 after its message, so that a service manager sees the failure. The control panel
    // keeps its box and stays.
    if (headless) {
        server.SetListenerFailureHandler([&ui] { ui.Loop().PostQuit(1); });
        // Nobody sees a notification-area icon: viewers coming and going are said on stderr.
        server.SetViewerNotices(true);
    }
    // --web: browsers get noVNC and a WebSocket on the same addresses as the RFB listener. It is
    // declared after the server so that it ends first: no viewer is handed to a destroyed server.
    WebViewerAdoption webViewers(server);
    std::unique_ptr<platform::WebListener> web;
    if (std::uint16_t webPort = WebPort(*line)) {
        platform::WebListener::Config webConfig;
        if (!line->listen.empty()) webConfig.addresses = line->listen;
        webConfig.port = webPort;
        webConfig.root = line->webRoot;
        ReportMissingWebPage(line->webRoot);
        webConfig.tls = tls.get();
        web = std::make_unique<platform::WebListener>(webConfig, webViewers);
        if (!web->Start(error)) {
            std::fprintf(stderr, "tessmirel: cannot serve the web viewer: %s\n", error.c_str());
            web.reset();
        } else {
            // The browser viewer asks for the password exactly as the RFB listener does.
            for (const std::string& address : webConfig.addresses)
                std::fprintf(stderr, "tessmirel: listening on %s port %u for web browsers, %s\n",
                             address.c_str(), static_cast<unsigned>(web->Port()),
                             settings.security == kSecurityPassword ? "asking for the password"
                                                                    : "asking for no password");
        }
    }

    // The X display gone: Xlib ends the process from the thread that met the break, so what
    // can be done from any thread is done there, and the process ends with status 1.
    platform::SetDisplayLostResponse([&server, &log](const std::string& display) {
        std::fprintf(stderr, "tessmirel: the X display %s is gone; the server stops\n", display.c_str());
        log.Write("# The X display " + display + " is gone: the server stops\n");
        server.Abandon();
        platform::RemovePendingTemporaryUploads();
        log.Close();
    });
    // Undone before the server and the log it names are destroyed.
    struct ForgetDisplayLostResponse {
        ~ForgetDisplayLostResponse() { platform::SetDisplayLostResponse({}); }
    } forgetDisplayLostResponse;

    ShellParts parts{device,    settings,        log,          server, ui.Loop(),
                     ui.Tray(), ui.SheetHost(), &ui.Channel(), settingsFailed};
    MainWindow window(parts);
    // --connect: connect out once to the stored viewer, after start-up (the start-up sheet
    // closed and the icon added), on the user-interface thread.
    auto afterStartUp = [&] {
        if (line->connect && !settingsFailed) window.Server().ConnectToViewer();
    };
    int code = RunShell(parts, window, afterStartUp);
    log.Close();
    return code;
}
