#pragma once

#include <string_view>

namespace tessmirel::platform {

enum class MessageIcon { None, Error };

// User-visible failures: an OK-only box with no owner window. Show() may be called from any
// thread and returns only once the box has been dismissed (a headless backend returns at once).
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void Show(std::string_view text, std::string_view title, MessageIcon icon) = 0;
};

}  // namespace tessmirel::platform
