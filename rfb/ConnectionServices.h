#pragma once

#include <chrono>
#include <mutex>

#include "platform/Platform.h"
#include "platform/TlsChannels.h"
#include "rfb/AuthenticationThrottle.h"
#include "rfb/DesktopShare.h"
#include "rfb/FileTransferDialect.h"
#include "rfb/PasswordCheck.h"
#include "rfb/SecurityReport.h"
#include "log/DebugLog.h"

namespace tessmirel {

// Process-wide things every connection uses, owned by main (or a test) and lent to the server.
struct ConnectionServices {
    platform::Platform& platform;
    DebugLog& log;
    SharedCipher& cipher;
    // Held around the modifier sequence of one injected key.
    std::mutex& inputLock;
    // The server's check on password guessing; none: every answer is checked, nothing blocked.
    AuthenticationThrottle* throttle = nullptr;
    // Where security events are told; the server fills in its own when none is given.
    SecurityReport* report = nullptr;
    // TLS for the modern protocol's VeNCrypt; none: only the plain security types are offered.
    platform::TlsChannels* tls = nullptr;
    // With TLS: VeNCrypt is the only type offered, and a viewer that cannot choose it is refused.
    bool tlsRequired = false;
    // A viewer whose socket takes no byte of an outgoing message for this long is closed.
    std::chrono::milliseconds sendNoProgressLimit{60000};
    // The answers a 3.4-dialect viewer's file transfer gets (--file-transfer).
    FileTransferDialect fileTransfer = FileTransferDialect::Classic;
    // What the modern protocol shares of the desktop beyond its picture; none: nothing.
    DesktopShare* desktop = nullptr;
};

}  // namespace tessmirel
