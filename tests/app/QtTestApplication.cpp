#include "tests/app/QtTestApplication.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdlib>

namespace tessmirel::test {

QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "tessmirel_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        const char* platformName = std::getenv("QT_QPA_PLATFORM");
        if (platformName == nullptr || *platformName == '\0') qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* created = new QApplication(argc, argv);  // lives until the process ends
        created->setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *application;
}

QApplication& FreshTestApplication() {
    QApplication& application = TestApplication();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return application;
}

bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMilliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QMessageBox* VisibleMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) return box;
    return nullptr;
}

}  // namespace tessmirel::test

// For LeakSanitizer builds: fontconfig (under Qt's font database) and libdbus (under Qt's
// notification-area lookup) keep a few blocks for the life of the process and never free
// them; the program's own suppression is in app/main.cpp.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
