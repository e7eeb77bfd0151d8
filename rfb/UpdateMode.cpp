#include "rfb/UpdateMode.h"

namespace tessmirel {

std::optional<UpdateMode> ParseUpdateMode(const std::string& text) {
    if (text == "push") return UpdateMode::Push;
    if (text == "requested") return UpdateMode::Requested;
    return std::nullopt;
}

}  // namespace tessmirel
