#pragma once

#include "rfb/SecurityReport.h"

namespace tessmirel {

// Security events as lines on standard error (the journal, under a service manager), each
// naming the peer's address. One write per line, so lines of threads that report at once do not
// mix.
class StandardErrorSecurityReport final : public SecurityReport {
public:
    void PasswordRefused(const std::string& address, int failures) override;
    void AddressBlocked(const std::string& address, std::chrono::seconds duration) override;
    void ConnectionRefused(const std::string& address, std::chrono::seconds remaining) override;
    void UnencryptedSession(const std::string& address) override;
};

}  // namespace tessmirel
