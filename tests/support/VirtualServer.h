#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Platform.h"
#include "platform/virtual/RecordingMessageBoxes.h"
#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualInput.h"
#include "rfb/ConnectionServices.h"
#include "log/DebugLog.h"
#include "server/RfbServer.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::test {

// An RfbServer over the virtual device, with its log in a temporary home directory. The server
// listens on a port the system picks (display -5900 gives port 0), found through Port().
class VirtualServer {
public:
    struct Options {
        std::int32_t encoding = 0;
        std::int32_t security = 1;
        std::string password;
        std::uint32_t frequency = 20;
        std::string name = "Kelvara";
        int width = 240;
        int height = 320;
        bool logging = true;
        UpdateMode updates = UpdateMode::Push;
        ProtocolMode protocol = ProtocolMode::Classic;
        // TLS for VeNCrypt (modern protocol); none: only the plain types.
        platform::TlsChannels* tls = nullptr;
        bool tlsRequired = false;
        // The modern protocol's cap on each viewer's updates a second, and its clock (empty:
        // the steady clock).
        int maxFps = 60;
        UpdateClock clock;
        // How long a viewer's socket may take nothing before it is closed.
        std::chrono::milliseconds sendNoProgressLimit{60000};
        FileTransferDialect fileTransfer = FileTransferDialect::Classic;
        // The virtual device's pointer arrow and typed-text clipboard, as the program has them.
        bool desktopWatch = false;
    };

    VirtualServer();
    explicit VirtualServer(const Options& options);
    ~VirtualServer();

    // Starts and waits (bounded) until the listener has a port; false when it never had one.
    bool Start();
    void Stop();
    std::uint16_t Port() const { return server_->ListeningPort(); }

    RfbServer& Server() { return *server_; }
    platform::VirtualDevice& Device() { return *device_; }
    platform::Platform& Platform() { return platform_; }
    platform::VirtualInput& Input() { return *input_; }
    platform::RecordingMessageBoxes& MessageBoxes() { return *boxes_; }
    DebugLog& Log() { return *log_; }
    const TemporaryDirectory& Home() const { return home_; }
    // Closes the log (flushing it) and returns its content; logging stops.
    std::string TakeLog();
    // Waits (bounded) until the registry holds `count` connections.
    bool WaitForConnections(int count, int timeoutMilliseconds = 5000);

    Options options;

private:
    TemporaryDirectory home_;
    std::unique_ptr<platform::VirtualDevice> device_;
    platform::RecordingMessageBoxes* boxes_ = nullptr;
    platform::VirtualInput* input_ = nullptr;
    platform::Platform platform_;
    std::unique_ptr<DebugLog> log_;
    SharedCipher cipher_;
    std::mutex inputLock_;
    std::unique_ptr<ConnectionServices> services_;
    std::unique_ptr<RfbServer> server_;
};

// Waits (bounded) until `condition` holds, checking every few milliseconds.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMilliseconds = 5000);

bool WaitUntilImpl(const std::function<bool()>& condition, int timeoutMilliseconds);

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMilliseconds) {
    return WaitUntilImpl(std::function<bool()>(condition), timeoutMilliseconds);
}

}  // namespace tessmirel::test
