// The options sheet's pages and the notification-area images on a real X server, saved as PNG
// under the build directory.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/PageTemplates.h"
#include "app/Resources.h"
#include "platform/linux/qt/QtOptionsSheet.h"
#include "platform/linux/qt/QtTrayArea.h"
#include "platform/linux/qt/QtUiLoop.h"
#include "platform/linux/qt/ResourceConversion.h"
#include "tests/app/QtTestApplication.h"
#include "tests/app/ShellFixture.h"
#include "tests/app/XvfbFixture.h"

namespace tessmirel::test {
namespace {

class XvfbSheetTest : public ShellTest {
protected:
    void SetUp() override {
        std::string why;
        if (XvfbApplication(why) == nullptr) GTEST_SKIP() << why;
        FreshTestApplication();
        qtSheet = std::make_unique<platform::QtOptionsSheet>(ApplicationResources());
        qtParts = std::make_unique<ShellParts>(
            ShellParts{platform, *settings, *log, *server, qtLoop, &tray, qtSheet.get(), nullptr});
        window = std::make_unique<MainWindow>(*qtParts);
    }
    platform::QtUiLoop qtLoop;
    std::unique_ptr<platform::QtOptionsSheet> qtSheet;
    std::unique_ptr<ShellParts> qtParts;
};

TEST_F(XvfbSheetTest, EveryPageIsShotAndTheLogoIsDrawnAsItIs) {
    settings->name = "Kelvara";
    settings->viewerIP = "192.168.1.20";
    settings->viewerPort = 5500;
    std::vector<std::string> saved;
    QTimer::singleShot(0, [&] {
        platform::QtOptionsSheet& shown = *qtSheet;
        ASSERT_TRUE(ProcessEventsUntil([&] { return shown.Dialog()->isVisible(); }));
        for (int index = 0; index < 4; ++index) {
            shown.Tabs()->setCurrentIndex(index);
            QCoreApplication::processEvents();
            QImage shot = shown.Dialog()->grab().toImage();
            std::string path = ScreenshotDirectory() + "page-" + std::to_string(index + 1) + "-" +
                               shown.Tabs()->tabText(index).toStdString() + ".png";
            EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
            saved.push_back(path);
        }
        // The logo on the Control page, pixel for pixel.
        shown.Tabs()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QWidget* picture = shown.Pages()[0]->ControlsInOrder()[4];
        QImage drawn = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage logo = platform::ToQImage(*ApplicationResources().FindBitmap(kLogoBitmap))
                          .convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(drawn.size(), logo.size());
        EXPECT_EQ(drawn, logo);
        shown.Dialog()->reject();
    });
    window->ShowOptions();
    EXPECT_EQ(saved.size(), 4u);
}

// The part of the screen around the icon.
QImage ShotOfTrayIcon(QSystemTrayIcon& icon) {
    QRect place = icon.geometry();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, place.x() - 2, place.y() - 2, place.width() + 4, place.height() + 4)
        .toImage();
}

bool Shows(const QImage& shot, QRgb colour) {
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
}

TEST(XvfbTrayTest, BothImagesAppearInTheNotificationArea) {
    std::string why;
    if (XvfbApplication(why) == nullptr) GTEST_SKIP() << why;
    if (!TrayHostRunning()) GTEST_SKIP() << "needs a notification area (package trayer)";
    FreshTestApplication();
    platform::QtTrayArea area(ApplicationResources());
    auto idle = area.LoadImage(kIdleTrayIcon);
    auto connected = area.LoadImage(kConnectedTrayIcon);
    ASSERT_TRUE(area.Notify(platform::TrayAction::Add, *idle));
    ASSERT_TRUE(ProcessEventsUntil([&] { return area.Icon().geometry().width() > 0; }, 10000));
    const QRgb navy = qRgb(0, 0, 128);
    const QRgb green = qRgb(0, 128, 0);
    QImage idleShot;
    EXPECT_TRUE(ProcessEventsUntil([&] {
        idleShot = ShotOfTrayIcon(area.Icon());
        return Shows(idleShot, navy);
    }));
    EXPECT_FALSE(Shows(idleShot, green));
    EXPECT_TRUE(idleShot.save(QString::fromStdString(ScreenshotDirectory() + "tray-112-idle.png")));

    ASSERT_TRUE(area.Notify(platform::TrayAction::Modify, *connected));
    QImage connectedShot;
    EXPECT_TRUE(ProcessEventsUntil([&] {
        connectedShot = ShotOfTrayIcon(area.Icon());
        return Shows(connectedShot, green);
    }));
    EXPECT_FALSE(Shows(connectedShot, navy));
    EXPECT_TRUE(connectedShot.save(QString::fromStdString(ScreenshotDirectory() + "tray-113-connected.png")));
    // The whole strip of the area, for a look at the icon in its place.
    QGuiApplication::primaryScreen()->grabWindow(0, 600, 0, 200, 30).save(
        QString::fromStdString(ScreenshotDirectory() + "tray-area.png"));
    EXPECT_TRUE(area.Notify(platform::TrayAction::Delete, *idle));
}

}  // namespace
}  // namespace tessmirel::test
