#include <gtest/gtest.h>

#include "app/Resources.h"
#include "platform/linux/qt/QtTrayArea.h"
#include "platform/linux/qt/ResourceConversion.h"
#include "tests/app/QtTestApplication.h"

namespace tessmirel::test {
namespace {

using platform::TrayAction;

TEST(QtTrayAreaTest, OneIconWhoseImageChangesWithoutTipOrMenu) {
    FreshTestApplication();
    platform::QtTrayArea area(ApplicationResources());
    auto idle = area.LoadImage(kIdleTrayIcon);
    auto connected = area.LoadImage(kConnectedTrayIcon);
    ASSERT_TRUE(idle && connected);
    EXPECT_FALSE(area.Notify(TrayAction::Modify, *connected));  // nothing added yet
    EXPECT_FALSE(area.Notify(TrayAction::Delete, *idle));
    area.Notify(TrayAction::Add, *idle);
    EXPECT_EQ(area.ShownResource(), kIdleTrayIcon);
    EXPECT_TRUE(area.Icon().isVisible());
    EXPECT_FALSE(area.Notify(TrayAction::Add, *idle));
    EXPECT_TRUE(area.Notify(TrayAction::Modify, *connected));
    EXPECT_EQ(area.ShownResource(), kConnectedTrayIcon);
    QImage shown = area.Icon().icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage drawn = platform::ToQImage(*ApplicationResources().FindIcon(kConnectedTrayIcon, 16));
    EXPECT_EQ(shown, drawn);
    EXPECT_TRUE(area.Icon().toolTip().isEmpty());
    EXPECT_EQ(area.Icon().contextMenu(), nullptr);
    EXPECT_TRUE(area.Notify(TrayAction::Delete, *idle));
    EXPECT_FALSE(area.Icon().isVisible());
    EXPECT_EQ(area.ShownResource(), 0);
}

TEST(QtTrayAreaTest, AnIconResourceThatIsNotThereDoesNotLoad) {
    FreshTestApplication();
    platform::ResourceImages resources = ApplicationResources();
    resources.icons.erase(kIdleTrayIcon);
    resources.icons[kConnectedTrayIcon].front().width = 32;  // no 16x16 image any more
    platform::QtTrayArea area(resources);
    EXPECT_EQ(area.LoadImage(kIdleTrayIcon), nullptr);
    EXPECT_EQ(area.LoadImage(kConnectedTrayIcon), nullptr);
    EXPECT_EQ(area.LoadImage(999), nullptr);
}

}  // namespace
}  // namespace tessmirel::test
