// The single-instance rule across processes: the program started while an instance holds the
// channel asks it for its options sheet, waits until that sheet is closed, and exits with 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "app/Resources.h"
#include "platform/linux/qt/QtInstanceChannel.h"
#include "platform/linux/qt/QtOptionsSheet.h"
#include "platform/linux/qt/QtUiLoop.h"
#include "tests/app/QtTestApplication.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::test {
namespace {

std::vector<std::string> ProgramArguments(const std::string& home) {
    return {TESSMIREL_EXECUTABLE, "--home", home, "--screen", "virtual", "--input", "virtual",
            "--ui", "headless"};
}

// A whole settings file whose Display puts the listener on a port that was free a moment ago (a
// Display the file may hold: 0 to 59635): a headless instance whose port is taken ends with 1,
// so instances of parallel tests must not share 5900.
std::string WriteSettingsOnAnEphemeralPort(const TemporaryDirectory& home) {
    const std::string text =
        "[Tessmirel]\nDisplay =" + std::to_string(int{test::FreePort()} - 5900) +
        "\nEncoding =Raw\nSecurity =None\nPassword =\nFrequency =100\n"
        "Name =Tessmirel\nLogging =0\nSilent =1\nIcon =0\nAutostart =0\nViewerIP =\nViewerPort =5500\n"
        "RepeaterId =0\n";
    WriteFile(home.File("Tessmirel.ini"), text);
    return text;
}

// True when the process is still running after `milliseconds` of handling events here.
bool StillRunningAfter(ChildProcess& process, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        if (!process.Running()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return process.Running();
}

// This process is the running instance, with the real main window and a Qt sheet offscreen.
class SingleInstanceTest : public ShellTest {
protected:
    SingleInstanceTest() : channel(home.Path()), qtSheet(ApplicationResources()) {
        qtParts = std::make_unique<ShellParts>(
            ShellParts{platform, *settings, *log, *server, qtLoop, &tray, &qtSheet, &channel});
        window = std::make_unique<MainWindow>(*qtParts);
        channel.SetRequestHandler([this] { window->ShowOptions(); });
    }
    int SecondInstanceExit(std::unique_ptr<ChildProcess>& second) {
        EXPECT_TRUE(ProcessEventsUntil([&] { return !second->Running(); }, 10000));
        return second->Wait(1000);
    }

    QApplication& application = FreshTestApplication();
    platform::QtUiLoop qtLoop;
    platform::QtInstanceChannel channel;
    platform::QtOptionsSheet qtSheet;
    std::unique_ptr<ShellParts> qtParts;
};

TEST_F(SingleInstanceTest, TheSecondProcessReturnsOnlyAfterTheSheetItAskedForIsClosed) {
    ASSERT_TRUE(channel.ClaimFirstInstance());
    auto second = std::make_unique<ChildProcess>(ProgramArguments(home.Path()), std::vector<std::string>{},
                                                 home.File("second.txt"));
    ASSERT_TRUE(second->Started());
    bool sawSheet = false;
    // The request opens the sheet inside this handler; the checks run in the sheet's loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!qtSheet.IsOpen() || sawSheet) return;
        sawSheet = true;
        EXPECT_TRUE(StillRunningAfter(*second, 300));
        qtSheet.Dialog()->reject();
    });
    poll.start(5);
    EXPECT_EQ(SecondInstanceExit(second), 1);
    EXPECT_TRUE(sawSheet);
    EXPECT_FALSE(qtSheet.IsOpen());
    // The second instance loaded and wrote nothing and started no server of its own; it says
    // only why it ends, for the person who started it.
    EXPECT_FALSE(SettingsFileExists());
    std::string folder = home.Path();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    EXPECT_EQ(ReadFile(home.File("second.txt")),
              "tessmirel: an instance is already running with the home " + folder +
                  "; this one ends\n");
}

TEST_F(SingleInstanceTest, ASheetAlreadyOpenIsBroughtForwardAndTheSecondProcessEndsAtOnce) {
    ASSERT_TRUE(channel.ClaimFirstInstance());
    std::unique_ptr<ChildProcess> second;
    int exitCode = -2;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        second = std::make_unique<ChildProcess>(ProgramArguments(home.Path()));
        exitCode = SecondInstanceExit(second);
        stillOpen = qtSheet.IsOpen();
        qtSheet.Dialog()->reject();
    });
    window->ShowOptions();
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(stillOpen);
}

TEST(HeadlessInstanceTest, AHeadlessInstanceAnswersAtOnceAndEndsWithZeroOnTermination) {
    TemporaryDirectory home;
    const std::string settings = WriteSettingsOnAnEphemeralPort(home);
    ChildProcess first(ProgramArguments(home.Path()), {}, home.File("first.txt"));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(home.File("first.txt")).find("input:") != std::string::npos; }, 10000));
    // The channel exists once the first instance has claimed it, before it built its platform.
    ChildProcess second(ProgramArguments(home.Path()), {}, home.File("second.txt"));
    EXPECT_EQ(second.Wait(10000), 1);
    EXPECT_TRUE(first.Running());
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(10000), 0);
    // Closed from outside: the settings file is not written.
    EXPECT_EQ(ReadFile(home.File("Tessmirel.ini")), settings);
}

// The panel's channel and the headless one are one channel: a panel started second finds a
// headless instance of the same home and is answered by it.
TEST(HeadlessInstanceTest, APanelStartedSecondIsAnsweredByTheHeadlessInstance) {
    QApplication& application = FreshTestApplication();
    (void)application;
    TemporaryDirectory home;
    WriteSettingsOnAnEphemeralPort(home);
    ChildProcess first(ProgramArguments(home.Path()), {}, home.File("first.txt"));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(home.File("first.txt")).find("input:") != std::string::npos; }, 10000));
    platform::QtInstanceChannel second(home.Path());
    EXPECT_FALSE(second.ClaimFirstInstance());
    EXPECT_TRUE(first.Running());
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(10000), 0);
}

// A running instance that takes the request and never answers (its sheet stays open): the
// waiting second instance still ends on SIGTERM and SIGINT, with the second instance's 1.
TEST(WaitingInstanceTest, EndsOnATerminationSignalWhileTheSheetStaysOpen) {
    QApplication& application = FreshTestApplication();
    (void)application;
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        TemporaryDirectory home;
        QLocalServer running;
        ASSERT_TRUE(running.listen(QString::fromStdString(home.File("Tessmirel"))));
        std::vector<std::unique_ptr<QLocalSocket>> held;
        bool asked = false;
        QObject::connect(&running, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* connection = running.nextPendingConnection()) {
                held.emplace_back(connection);
                QObject::connect(connection, &QLocalSocket::readyRead, [&asked, connection] {
                    asked = asked || !connection->readAll().isEmpty();
                });
            }
        });
        ChildProcess second(ProgramArguments(home.Path()), {}, home.File("second.txt"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return asked; }, 10000));
        EXPECT_TRUE(StillRunningAfter(second, 200));
        QElapsedTimer timer;
        timer.start();
        second.Signal(signalNumber);
        EXPECT_EQ(second.Wait(5000), 1);
        std::printf("second instance ended %lld ms after signal %d\n",
                    static_cast<long long>(timer.elapsed()), signalNumber);
        EXPECT_NE(ReadFile(home.File("second.txt")).find("ended while waiting"), std::string::npos);
    }
}

TEST(UiChoiceTest, WithoutADisplayAutoRunsHeadlessAndQtIsRefused) {
    TemporaryDirectory home;
    WriteSettingsOnAnEphemeralPort(home);
    const std::vector<std::string> noDisplay = {"DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY="};
    std::vector<std::string> qt = ProgramArguments(home.Path());
    qt.back() = "qt";
    ChildProcess refused(qt, noDisplay, home.File("qt.txt"));
    EXPECT_EQ(refused.Wait(10000), 2);
    EXPECT_NE(ReadFile(home.File("qt.txt")).find("no display"), std::string::npos);

    std::vector<std::string> automatic = ProgramArguments(home.Path());
    automatic.back() = "auto";
    ChildProcess headless(automatic, noDisplay, home.File("auto.txt"));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(home.File("auto.txt")).find("input:") != std::string::npos; }, 10000));
    EXPECT_TRUE(headless.Running());
    headless.Signal(SIGINT);
    EXPECT_EQ(headless.Wait(10000), 0);
}

}  // namespace
}  // namespace tessmirel::test
