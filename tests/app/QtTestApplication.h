#pragma once

#include <QApplication>
#include <QMessageBox>
#include <functional>

namespace tessmirel::test {

// The test process's one application object: offscreen unless QT_QPA_PLATFORM names another
// platform. Closing the last window does not quit it, as in the program.
QApplication& TestApplication();
// The same, after forgetting a quit message that an earlier test posted: once one was posted,
// Qt ends every new loop at once until the application's own loop has run.
QApplication& FreshTestApplication();

// Handles events until `condition` holds (true) or the time is up (false).
bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

// The visible message box, or null.
QMessageBox* VisibleMessageBox();

}  // namespace tessmirel::test
