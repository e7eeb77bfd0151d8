#include "server/HostAddressText.h"

namespace tessmirel {

namespace {

constexpr std::size_t kHostAddressTextLimit = 255;
constexpr std::uint8_t kLoopbackNetwork = 127;

}  // namespace

std::string HostAddressText(const std::vector<std::array<std::uint8_t, 4>>& addresses) {
    std::string text;
    for (const auto& bytes : addresses) {
        if (bytes[0] == kLoopbackNetwork) continue;
        if (!text.empty()) text += "\n# ";
        text += std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
    }
    if (text.empty()) return "IP address unavailable";
    if (text.size() > kHostAddressTextLimit) text.resize(kHostAddressTextLimit);
    return text;
}

}  // namespace tessmirel
