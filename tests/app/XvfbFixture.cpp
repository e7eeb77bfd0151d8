#include "tests/app/XvfbFixture.h"

#include <unistd.h>

#include <QSystemTrayIcon>
#include <QDir>
#include <memory>

#include "tests/app/QtTestApplication.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel::test {

namespace {

constexpr const char* kTrayer = "/usr/bin/trayer";

struct XvfbSession {
    XvfbServer xvfb;
    std::string display;
    std::string why;
    std::unique_ptr<ChildProcess> trayHost;
    QApplication* application = nullptr;
    bool trayRunning = false;
};

XvfbSession& Session() {
    static XvfbSession* session = [] {
        auto* s = new XvfbSession;  // lives until the process ends, like the application object
        if (!XvfbServer::Available()) {
            s->why = "needs Xvfb (package xvfb)";
            return s;
        }
        s->display = s->xvfb.Start(800, 600, 24);
        if (s->display.empty()) {
            s->why = s->xvfb.Error();
            return s;
        }
        qputenv("DISPLAY", s->display.c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        s->application = &TestApplication();
        if (access(kTrayer, X_OK) == 0) {
            s->trayHost = std::make_unique<ChildProcess>(
                std::vector<std::string>{kTrayer, "--edge", "top", "--align", "right", "--widthtype",
                                         "request", "--height", "24", "--transparent", "false",
                                         "--tint", "0xC0C0C0"},
                std::vector<std::string>{"DISPLAY=" + s->display});
            s->trayRunning = ProcessEventsUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
        }
        return s;
    }();
    return *session;
}

}  // namespace

QApplication* XvfbApplication(std::string& why) {
    XvfbSession& session = Session();
    why = session.why;
    return session.application;
}

std::string XvfbDisplayName() { return Session().display; }
bool TrayHostRunning() { return Session().trayRunning; }

std::string ScreenshotDirectory() {
    std::string directory = std::string(TESSMIREL_SCREENSHOTS) + "/";
    QDir().mkpath(QString::fromStdString(directory));
    return directory;
}

}  // namespace tessmirel::test
