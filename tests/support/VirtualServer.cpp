#include "tests/support/VirtualServer.h"

#include <chrono>
#include <thread>

#include "platform/linux/system/SystemRandom.h"
#include "platform/virtual/RecordingSystemControl.h"
#include "platform/virtual/VirtualDesktopWatch.h"
#include "platform/virtual/VirtualScreen.h"

namespace tessmirel::test {

VirtualServer::VirtualServer() : VirtualServer(Options{}) {}

VirtualServer::VirtualServer(const Options& serverOptions) : options(serverOptions) {
    device_ = std::make_unique<platform::VirtualDevice>(options.width, options.height);
    platform_.homeDirectory = home_.Path();
    platform_.executablePath = home_.Path() + "tessmirel";
    auto boxes = std::make_unique<platform::RecordingMessageBoxes>();
    boxes_ = boxes.get();
    platform_.messageBoxes = std::move(boxes);
    platform_.screen = std::make_unique<platform::VirtualScreen>(*device_);
    auto input = std::make_unique<platform::VirtualInput>(*device_);
    input_ = input.get();
    platform_.input = std::move(input);
    platform_.random = std::make_unique<platform::SystemRandom>();
    platform_.system = std::make_unique<platform::RecordingSystemControl>();
    if (options.desktopWatch) platform_.desktop = std::make_unique<platform::VirtualDesktopWatch>(*device_);
    log_ = std::make_unique<DebugLog>(home_.Path(), *boxes_);
    log_->SetEnabled(options.logging);
    log_->Open();
    services_ = std::make_unique<ConnectionServices>(ConnectionServices{platform_, *log_, cipher_, inputLock_});
    services_->tls = options.tls;
    services_->tlsRequired = options.tlsRequired;
    services_->sendNoProgressLimit = options.sendNoProgressLimit;
    services_->fileTransfer = options.fileTransfer;
    server_ = std::make_unique<RfbServer>(*services_);
}

VirtualServer::~VirtualServer() {
    Stop();
    server_.reset();
}

bool VirtualServer::Start() {
    server_->SetUpdateMode(options.updates);
    server_->SetProtocolMode(options.protocol);
    server_->SetMaxUpdateRate(options.maxFps);
    server_->SetUpdateClock(options.clock);
    server_->Start(-5900, options.encoding, options.security, options.password, options.frequency,
                   options.name, 0);
    return WaitUntil([this] { return server_->ListeningPort() != 0; });
}

void VirtualServer::Stop() {
    if (server_ && server_->IsRunning()) server_->Stop();
}

std::string VirtualServer::TakeLog() {
    log_->Close();
    log_->SetEnabled(false);
    return ReadFile(log_->BuildPath());
}

bool VirtualServer::WaitForConnections(int count, int timeoutMilliseconds) {
    return WaitUntil([this, count] { return server_->ConnectionCount() == count; }, timeoutMilliseconds);
}

bool WaitUntilImpl(const std::function<bool()>& condition, int timeoutMilliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace tessmirel::test
