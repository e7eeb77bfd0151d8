#pragma once

#include <chrono>
#include <string>

namespace tessmirel {

// Where the security events of the handshake are told to the operator (standard error, and so
// the journal under a service manager). Called on the thread that runs a handshake, with no
// lock of the caller held; several handshakes may report at once.
class SecurityReport {
public:
    virtual ~SecurityReport() = default;
    // A wrong password answer from `address`, the `failures`-th in a row from it.
    virtual void PasswordRefused(const std::string& address, int failures) = 0;
    // `address` has failed too often: its connections are refused for `duration`.
    virtual void AddressBlocked(const std::string& address, std::chrono::seconds duration) = 0;
    // A connection from a blocked `address` was refused, `remaining` before the block ends.
    // Told once per block, not for every connection an address that keeps trying makes.
    virtual void ConnectionRefused(const std::string& address, std::chrono::seconds remaining) = 0;
    // A viewer from `address`, not on this machine, chose a security type without encryption
    // although TLS was offered: its picture, keys and files cross the network in the clear.
    virtual void UnencryptedSession(const std::string& /*address*/) {}
};

}  // namespace tessmirel
