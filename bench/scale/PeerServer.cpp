#include "bench/scale/PeerServer.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::bench {
namespace {

constexpr int kStartBoundMilliseconds = 20000;

std::string SettingsFile(std::uint16_t port) {
    return "[Tessmirel]\nName =Bench\nSecurity =None\nPassword =\nEncoding =Hextile\n"
           "Frequency =100\nDisplay =" +
           std::to_string(int{port} - 5900) +
           "\nSilent =1\nIcon =0\nLogging =0\nAutostart =0\nViewerIP =\nViewerPort =0\n"
           "RepeaterId =0\n";
}

}  // namespace

std::string PeerServer::FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::unique_ptr<PeerServer> PeerServer::Tessmirel(const std::string& screen, const std::string& input,
                                                  const std::string& display, std::string& error,
                                                  const std::vector<std::string>& extra) {
    std::unique_ptr<PeerServer> server(new PeerServer());
    server->port_ = test::FreePort();
    const std::string& home = server->home_.Path();
    std::filesystem::create_directories(server->home_.File("config/autostart"));
    test::WriteFile(server->home_.File("Tessmirel.ini"), SettingsFile(server->port_));
    std::vector<std::string> environment = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "config"};
    if (!display.empty()) environment.push_back("DISPLAY=" + display);
    std::vector<std::string> arguments = {TESSMIREL_EXECUTABLE, "--home", home, "--screen", screen,
                                          "--input", input, "--ui", "headless"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    if (!server->Launch(arguments, environment, error))
        return nullptr;
    return server;
}

std::unique_ptr<PeerServer> PeerServer::X11vnc(const std::string& display, std::string& error) {
    const std::string program = FindProgram("x11vnc");
    if (program.empty()) {
        error = "not installed (tools/install-bench-deps.sh installs it)";
        return nullptr;
    }
    std::unique_ptr<PeerServer> server(new PeerServer());
    server->port_ = test::FreePort();
    if (!server->Launch({program, "-display", display, "-rfbport", std::to_string(server->port_),
                         "-localhost", "-nopw", "-shared", "-forever", "-noipv6", "-quiet"},
                        {"HOME=" + server->home_.Path()}, error))
        return nullptr;
    return server;
}

std::unique_ptr<PeerServer> PeerServer::X0vnc(const std::string& display, std::string& error) {
    const std::string program = FindProgram("X0tigervnc");
    if (program.empty()) {
        error = "X0tigervnc not installed (tools/install-bench-deps.sh installs it)";
        return nullptr;
    }
    std::unique_ptr<PeerServer> server(new PeerServer());
    server->port_ = test::FreePort();
    if (!server->Launch({program, "-display", display, "-rfbport", std::to_string(server->port_),
                         "-localhost", "-SecurityTypes", "None", "-AlwaysShared"},
                        {"HOME=" + server->home_.Path()}, error))
        return nullptr;
    return server;
}

bool PeerServer::Launch(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, std::string& error) {
    const std::string output = home_.File("output.txt");
    process_ = std::make_unique<test::ChildProcess>(arguments, environment, output);
    const bool listening = test::WaitUntil(
        [&] { return test::IsListening(port_) || !process_->Running(); }, kStartBoundMilliseconds);
    if (listening && process_->Running()) return true;
    error = arguments[0] + " did not start listening: " + test::ReadFile(output);
    return false;
}

PeerServer::~PeerServer() {
    if (!process_ || !process_->Running()) return;
    process_->Signal(SIGTERM);
    process_->Wait(5000);
}

}  // namespace tessmirel::bench
