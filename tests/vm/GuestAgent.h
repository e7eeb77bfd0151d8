#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/RfbTestClient.h"

namespace tessmirel::test {

// The test guest's agent (guest-agent.py) over its forwarded port: draws into the guest's frame
// buffer, flips its pages and reports what the program's uinput devices sent.
class GuestAgent {
public:
    bool Connect(std::uint16_t port);
    // One command and its answer line; empty when the agent did not answer within the time.
    std::string Command(const std::string& line, const std::vector<std::uint8_t>& payload = {});
    // "info" as name -> value; the driver's name is "id".
    std::map<std::string, std::string> Info();
    // Writes bytes at `offset` of /dev/fb0.
    bool Write(std::size_t offset, const std::vector<std::uint8_t>& bytes);
    bool Pan(std::uint32_t yoffset);
    // The input events sent since the last call, as "type:code:value" words.
    std::vector<std::string> Events();

private:
    RfbTestClient connection_;
};

}  // namespace tessmirel::test
