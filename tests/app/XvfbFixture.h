#pragma once

#include <QApplication>
#include <string>

namespace tessmirel::test {

// One Xvfb for this test program, with the program's application object shown on it (the X
// platform) and a notification area (trayer) when one is installed. Null when no Xvfb can run,
// with `why` filled.
QApplication* XvfbApplication(std::string& why);
// ":N" of that Xvfb.
std::string XvfbDisplayName();
// Whether a notification area took the place on that Xvfb.
bool TrayHostRunning();
// Where screenshots go: a folder under the build directory.
std::string ScreenshotDirectory();

}  // namespace tessmirel::test
