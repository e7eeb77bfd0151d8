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
#include "platform/linux/qt/QtUi.h"
#include "platform/linux/system/FrameMemory.h"
#include "platform/linux/system/RunningInstance.h"
#include "platform/linux/system/TerminationSignals.h"
#include "platform/linux/web/WebListener.h"
#include "rfb/ConnectionServices.h"
#include "log/DebugLog.h"
#include "server/RfbServer.h"
#include "server/WebViewerAdoption.h"
#include "settings/ServerSettings.h"

namespace {

constexpr const char* kVersion = "1.4.1.0";

}  // namespace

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
        return SetPassword(chosen->platform, TerminalPasswordPrompt());
    }

    platform::UiKind uiKind = platform::UiKind::Headless;
    if (!platform::ChooseUiKind(line->ui, uiKind, error)) {
        std::fprintf(stderr, "tessmirel: %s\n", error.c_str());
        return 2;
    }
    platform::QtUi ui(uiKind, argc, argv, ApplicationResources(), home);
    // A second instance asks the running one to show its options sheet and ends when that
    // sheet is closed: it loads no settings and starts nothing.
    if (!ui.Channel().ClaimFirstInstance()) return 1;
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
        if (uiKind == platform::UiKind::Headless) {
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
    services.tls = tls.get();
    services.tlsRequired = line->tls == "required";
    RfbServer server(services);
    server.SetUpdateMode(line->updates);
    server.SetProtocolMode(line->protocol);
    server.SetListenAddresses(line->listen);
    // Headless, nobody reads the box: a listener that cannot be opened ends the program with
    // status 1 after its message, so that a service manager sees the failure. The control panel
    // keeps its box and stays.
    if (uiKind == platform::UiKind::Headless)
        server.SetListenerFailureHandler([&ui] { ui.Loop().PostQuit(1); });
    // --web: browsers get noVNC and a WebSocket on the same addresses as the RFB listener. It is
    // declared after the server so that it ends first: no viewer is handed to a destroyed server.
    WebViewerAdoption webViewers(server);
    std::unique_ptr<platform::WebListener> web;
    if (std::uint16_t webPort = WebPort(*line)) {
        platform::WebListener::Config webConfig;
        if (!line->listen.empty()) webConfig.addresses = line->listen;
        webConfig.port = webPort;
        webConfig.root = line->webRoot;
        webConfig.tls = tls.get();
        web = std::make_unique<platform::WebListener>(webConfig, webViewers);
        if (!web->Start(error)) {
            std::fprintf(stderr, "tessmirel: cannot serve the web viewer: %s\n", error.c_str());
            web.reset();
        }
    }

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
