#pragma once

#include "log/DebugLog.h"
#include "rfb/SecurityReport.h"

namespace tessmirel {

// Security events as lines on standard error (the journal, under a service manager), each
// naming the peer's address, and the same events as "# Security: " lines in the diagnostic log
// while it is on. One write per line, so lines of threads that report at once do not mix.
class StandardErrorSecurityReport final : public SecurityReport {
public:
    explicit StandardErrorSecurityReport(DebugLog& log) : log_(log) {}

    void PasswordRefused(const std::string& address, int failures) override;
    void AddressBlocked(const std::string& address, std::chrono::seconds duration) override;
    void ConnectionRefused(const std::string& address, std::chrono::seconds remaining) override;

private:
    // Writes `event` (no line feed) to standard error and to the log.
    void Tell(const std::string& event);

    DebugLog& log_;
};

}  // namespace tessmirel
