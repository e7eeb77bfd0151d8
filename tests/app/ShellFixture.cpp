#include "tests/app/ShellFixture.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/linux/secrets/SodiumSecretStore.h"
#include "platform/linux/system/SystemRandom.h"
#include "platform/virtual/VirtualInput.h"
#include "platform/virtual/VirtualScreen.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::test {

ShellTest::ShellTest() {
    platform.homeDirectory = home.Path();
    platform.executablePath = home.Path() + "tessmirel";
    auto recordedBoxes = std::make_unique<platform::RecordingMessageBoxes>();
    boxes = recordedBoxes.get();
    platform.messageBoxes = std::move(recordedBoxes);
    auto recordedSystem = std::make_unique<platform::RecordingSystemControl>();
    system = recordedSystem.get();
    platform.system = std::move(recordedSystem);
    platform.screen = std::make_unique<platform::VirtualScreen>(device);
    platform.input = std::make_unique<platform::VirtualInput>(device);
    auto registry = std::make_unique<platform::MemoryRegistry>();
    registry->CreateKey("Init");
    platform.registry = std::move(registry);
    platform.secrets = std::make_unique<platform::SodiumSecretStore>(home.File("keys"));
    platform.random = std::make_unique<platform::SystemRandom>();

    settings = std::make_unique<ServerSettings>(platform);
    UseDefaults();
    log = std::make_unique<DebugLog>(home.Path(), *boxes);
    services = std::make_unique<ConnectionServices>(ConnectionServices{platform, *log, cipher, inputLock});
    server = std::make_unique<RfbServer>(*services);
    parts = std::make_unique<ShellParts>(
        ShellParts{platform, *settings, *log, *server, loop, &tray, &sheet, nullptr});
    window = std::make_unique<MainWindow>(*parts);
}

ShellTest::~ShellTest() {
    if (server->IsRunning()) server->Stop();
    log->Close();
}

void ShellTest::UseDefaults() {
    settings->SetDefaults();
    // 5900 + Display is port 0: the system picks a free port.
    settings->display = -5900;
    settings->frequency = 20;
}

bool ShellTest::SettingsFileExists() const { return std::ifstream(SettingsFile()).good(); }

std::uint16_t ShellTest::WaitForListener() {
    WaitUntil([this] { return server->ListeningPort() != 0; });
    return server->ListeningPort();
}

bool ShellTest::PumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (true) {
        loop.RunPending();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace tessmirel::test
