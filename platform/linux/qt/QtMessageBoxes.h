#pragma once

#include <string>

#include "platform/MessageBoxes.h"
#include "platform/linux/qt/QtUiLoop.h"

namespace tessmirel::platform {

// Message boxes as Qt widgets, which live on the user-interface thread. Asked for there, the
// box runs modally and returns when dismissed. Asked for on another thread, the box is shown by
// the user-interface thread and the asking thread waits until it is dismissed - unless the
// user-interface thread is itself waiting for other threads (a server stop joining them) or its
// loop has ended: then the asking thread goes on at once, the box stays on its way to the
// screen, and its text also goes to standard error so that it cannot be lost.
class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(QtUiLoop& loop) : loop_(loop) {}
    void Show(std::string_view text, std::string_view title, MessageIcon icon) override;

private:
    QtUiLoop& loop_;
};

}  // namespace tessmirel::platform
