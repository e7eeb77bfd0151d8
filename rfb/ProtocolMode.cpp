#include "rfb/ProtocolMode.h"

namespace tessmirel {

std::optional<ProtocolMode> ParseProtocolMode(const std::string& text) {
    if (text == "classic") return ProtocolMode::Classic;
    if (text == "modern") return ProtocolMode::Modern;
    return std::nullopt;
}

}  // namespace tessmirel
