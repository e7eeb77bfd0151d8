// The entry point: loads the settings, opens the log, starts the server and runs until told to end.
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/PlatformFactory.h"
#include "app/SetPassword.h"
#include "platform/linux/system/TerminationSignals.h"
#include "rfb/ConnectionServices.h"
#include "server/ConnectToViewer.h"
#include "server/DebugLog.h"
#include "server/RfbServer.h"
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

    platform::BlockTerminationSignals();
    std::unique_ptr<ChosenPlatform> chosen = BuildPlatform(*line, error);
    if (!chosen) {
        std::fprintf(stderr, "tessmirel: %s\n", error.c_str());
        return 2;
    }
    platform::Platform& device = chosen->platform;
    if (line->setPassword) return SetPassword(device, TerminalPasswordPrompt());

    ServerSettings settings(device);
    if (!settings.Load()) settings.SetDefaults();

    DebugLog log(device.homeDirectory, *device.messageBoxes);
    log.SetEnabled(settings.logging);
    log.Open();
    // The load ran before the log was open; what it found wrong is written now.
    for (const std::string& warning : settings.LoadWarnings()) log.Write("# " + warning + "\n");

    SharedCipher cipher;
    std::mutex inputLock;
    ConnectionServices services{device, log, cipher, inputLock};
    RfbServer server(services);
    server.Start(settings.display, settings.encoding, settings.security, settings.password,
                 static_cast<std::uint32_t>(settings.frequency), settings.name, 0);
    if (line->connect) ConnectToViewer(settings, server, log, *device.messageBoxes, 0);

    platform::WaitForTerminationSignal();
    // Ended from outside: the server stops in order and the settings file is not written.
    if (server.IsRunning()) server.Stop();
    log.Close();
    return 0;
}
