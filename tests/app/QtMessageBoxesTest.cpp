// Message boxes from every thread, and the two waits that must not become deadlocks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/Resources.h"
#include "platform/linux/qt/QtMessageBoxes.h"
#include "platform/linux/qt/QtUiLoop.h"
#include "tests/app/QtTestApplication.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::test {
namespace {

using platform::MessageIcon;
using platform::QtMessageBoxes;
using platform::QtUiLoop;

class QtMessageBoxesTest : public ::testing::Test {
protected:
    QApplication& application = FreshTestApplication();
    QtUiLoop loop;
    QtMessageBoxes boxes{loop};
};

TEST_F(QtMessageBoxesTest, ABoxFromAnotherThreadIsShownHereAndHoldsThatThreadUntilDismissed) {
    std::atomic<bool> returned{false};
    std::thread asker([&] {
        boxes.Show("Could not bind socket", "Tessmirel", MessageIcon::None);
        returned = true;
    });
    ASSERT_TRUE(ProcessEventsUntil([] { return VisibleMessageBox() != nullptr; }));
    QMessageBox* box = VisibleMessageBox();
    EXPECT_EQ(box->windowTitle().toStdString(), "Tessmirel");
    EXPECT_EQ(box->text().toStdString(), "Could not bind socket");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->parentWidget(), nullptr);
    // The box is up and untouched: the asking thread is still inside Show().
    QCoreApplication::processEvents();
    EXPECT_FALSE(returned.load());
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(ProcessEventsUntil([&] { return returned.load(); }));
    asker.join();
}

TEST_F(QtMessageBoxesTest, ABoxOnTheUserInterfaceThreadRunsModallyWithTheErrorIcon) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = VisibleMessageBox();
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle().toStdString(), "Error");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    boxes.Show("Failed to open connection!", "Error", MessageIcon::Error);
    EXPECT_TRUE(seen);
}

TEST_F(QtMessageBoxesTest, WhileThisThreadWaitsForOthersTheirBoxesDoNotHoldThem) {
    loop.SetWaitingForOtherThreads(true);
    // Joined without handling a single event: a box that waited for this thread would hang here.
    std::thread asker([&] { boxes.Show("Could not listen on socket", "Tessmirel", MessageIcon::None); });
    asker.join();
    loop.SetWaitingForOtherThreads(false);
    // The box still comes up once this thread handles events again.
    ASSERT_TRUE(ProcessEventsUntil([] { return VisibleMessageBox() != nullptr; }));
    EXPECT_EQ(VisibleMessageBox()->text().toStdString(), "Could not listen on socket");
    VisibleMessageBox()->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(ProcessEventsUntil([] { return VisibleMessageBox() == nullptr; }));
}

// The failed reconnect's box holds the server's update thread while the user presses Stop: the
// stop joins that thread on the user-interface thread, which must not wait for ever.
class StopDuringBoxTest : public ShellTest {
protected:
    StopDuringBoxTest() {
        auto shown = std::make_unique<QtMessageBoxes>(qtLoop);
        qtBoxes = shown.get();
        platform.messageBoxes = std::move(shown);
        qtParts = std::make_unique<ShellParts>(
            ShellParts{platform, *settings, *log, *server, qtLoop, &tray, nullptr, nullptr});
        window = std::make_unique<MainWindow>(*qtParts);
    }
    QApplication& application = FreshTestApplication();
    QtUiLoop qtLoop;
    QtMessageBoxes* qtBoxes = nullptr;
    std::unique_ptr<ShellParts> qtParts;
};

TEST_F(StopDuringBoxTest, StoppingTheServerWhileItsReconnectBoxIsUpReturns) {
    auto listening = std::make_unique<TestListener>();
    settings->viewerIP = "127.0.0.1";
    settings->viewerPort = listening->Port();
    std::thread viewerSide([&] {
        RfbTestClient viewer;
        int descriptor = listening->Accept();
        if (descriptor < 0) return;
        viewer.Adopt(descriptor);
        viewer.HandshakeNone("RFB 003.003\n");
        // Nobody listens any more: the reconnect after this connection fails with its box.
        listening.reset();
        viewer.Close();
    });
    ASSERT_TRUE(window->Create());
    window->Server().ConnectToViewer();
    viewerSide.join();
    ASSERT_TRUE(ProcessEventsUntil([] { return VisibleMessageBox() != nullptr; }, 10000));
    EXPECT_EQ(VisibleMessageBox()->text().toStdString(), "Failed to open connection!");
    window->Server().Stop();
    EXPECT_FALSE(server->IsRunning());
    VisibleMessageBox()->button(QMessageBox::Ok)->click();
}

}  // namespace
}  // namespace tessmirel::test
