#include "server/StandardErrorSecurityReport.h"

#include <cstdio>

namespace tessmirel {

namespace {

// An address handed over by an adopter is text from elsewhere: nothing in it may forge a line.
std::string Printable(const std::string& address) {
    std::string text = address;
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    }
    return text;
}

void WriteLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void StandardErrorSecurityReport::Tell(const std::string& event) {
    WriteLine("tessmirel: security: " + event + "\n");
    log_.Write("# Security: " + event + "\n");
}

void StandardErrorSecurityReport::PasswordRefused(const std::string& address, int failures) {
    Tell("wrong password from " + Printable(address) + " (" + std::to_string(failures) + " in a row)");
}

void StandardErrorSecurityReport::AddressBlocked(const std::string& address,
                                                 std::chrono::seconds duration) {
    Tell("too many wrong passwords from " + Printable(address) + ": its connections are refused for " +
         std::to_string(duration.count()) + " s");
}

void StandardErrorSecurityReport::ConnectionRefused(const std::string& address,
                                                    std::chrono::seconds remaining) {
    Tell("refused a connection from " + Printable(address) + ", blocked for " +
         std::to_string(remaining.count()) + " s more");
}

}  // namespace tessmirel
