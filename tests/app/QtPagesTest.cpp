// The options sheet's widgets, offscreen: the pages laid out from their templates in dialog
// units, the sheet's tabs and buttons, and the sheet's logic through real widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/PageTemplates.h"
#include "app/Resources.h"
#include "platform/linux/qt/DialogUnits.h"
#include "platform/linux/qt/QtOptionsPage.h"
#include "platform/linux/qt/QtOptionsSheet.h"
#include "platform/linux/qt/QtUiLoop.h"
#include "tests/app/QtTestApplication.h"
#include "tests/app/ShellFixture.h"

namespace tessmirel::test {
namespace {

using platform::ControlKind;
using platform::DialogBaseUnits;
using platform::QtOptionsPage;
using platform::QtOptionsSheet;

// What a page procedure hears, in order: "init 102", "apply 123", "command 3", ...
class RecordingProcedure final : public platform::OptionsPageProcedure {
public:
    void OnInitDialog(platform::OptionsPage& page) override { Note("init", page.Resource()); }
    void OnApply(platform::OptionsPage& page) override { Note("apply", page.Resource()); }
    void OnReset(platform::OptionsPage& page) override { Note("reset", page.Resource()); }
    void OnCommand(platform::OptionsPage&, int id) override { Note("command", id); }
    std::vector<std::string> heard;

private:
    void Note(const char* what, int number) { heard.push_back(std::string(what) + " " + std::to_string(number)); }
};

TEST(DialogUnitsTest, UnitsAreQuartersOfTheAverageWidthAndEighthsOfTheHeight) {
    struct Case {
        int units;
        DialogBaseUnits base;
        int horizontal;
        int vertical;
    };
    const Case cases[] = {{4, {6, 13}, 6, 7},     {93, {6, 13}, 140, 151}, {29, {6, 13}, 44, 47},
                          {0, {7, 16}, 0, 0},     {8, {7, 16}, 14, 16},    {1, {5, 13}, 1, 2},
                          {-3, {6, 13}, -5, -5}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::HorizontalPixels(c.units, c.base), c.horizontal) << c.units;
        EXPECT_EQ(platform::VerticalPixels(c.units, c.base), c.vertical) << c.units;
    }
    EXPECT_EQ(platform::AverageCharWidth(52 * 6), 6);
    EXPECT_EQ(platform::AverageCharWidth(52 * 6 + 27), 7);  // 6.52 rounds up
}

class PageLayoutTest : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override { FreshTestApplication(); }
};

const char* ClassFor(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton: return "QPushButton";
        case ControlKind::CheckBox: return "QCheckBox";
        case ControlKind::Label:
        case ControlKind::Picture: return "QLabel";
        case ControlKind::DropDownList: return "QComboBox";
        case ControlKind::EditBox:
        case ControlKind::PasswordBox: return "QLineEdit";
    }
    return "";
}

TEST_P(PageLayoutTest, ControlsSitWhereTheTemplateSaysInItsTabOrder) {
    const platform::DialogTemplate& pageTemplate = OptionsPageTemplates()[GetParam()];
    platform::ResourceImages resources = ApplicationResources();
    RecordingProcedure procedure;
    QtOptionsSheet sheet(resources);
    QtOptionsPage page(pageTemplate, resources, sheet.PageFont(), procedure);
    EXPECT_TRUE(procedure.heard.empty());
    page.Create();
    page.Create();
    EXPECT_EQ(procedure.heard, std::vector<std::string>{"init " + std::to_string(pageTemplate.resource)});

    DialogBaseUnits units = page.BaseUnits();
    EXPECT_GT(units.averageCharWidth, 2);
    EXPECT_GT(units.fontHeight, 6);
    EXPECT_EQ(page.width(), platform::HorizontalPixels(pageTemplate.width, units));
    EXPECT_EQ(page.height(), platform::VerticalPixels(pageTemplate.height, units));

    ASSERT_EQ(page.ControlsInOrder().size(), pageTemplate.controls.size());
    std::vector<QWidget*> focusable;
    for (std::size_t i = 0; i < pageTemplate.controls.size(); ++i) {
        const platform::DialogControl& control = pageTemplate.controls[i];
        QWidget* widget = page.ControlsInOrder()[i];
        SCOPED_TRACE(control.text + " " + std::to_string(control.id));
        EXPECT_STREQ(widget->metaObject()->className(), ClassFor(control.kind));
        QRect expected(platform::HorizontalPixels(control.x, units), platform::VerticalPixels(control.y, units),
                       platform::HorizontalPixels(control.width, units),
                       platform::VerticalPixels(control.height, units));
        EXPECT_EQ(widget->pos(), expected.topLeft());
        if (control.kind == ControlKind::Picture) {
            EXPECT_EQ(widget->size(), QSize(139, 47));
        } else if (control.kind == ControlKind::DropDownList) {
            EXPECT_EQ(widget->width(), expected.width());
        } else {
            EXPECT_EQ(widget->size(), expected.size());
        }
        if (control.id != platform::kNoControlId) {
            EXPECT_EQ(page.Control(control.id), widget);
            if (control.kind == ControlKind::PushButton || control.kind == ControlKind::CheckBox ||
                control.kind == ControlKind::Label) {
                EXPECT_EQ(page.Text(control.id), control.text);
            }
        }
        if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && control.kind == ControlKind::Label) {
            EXPECT_EQ(label->text().toStdString(), control.text);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(edit->echoMode(), control.kind == ControlKind::PasswordBox ? QLineEdit::Password
                                                                                  : QLineEdit::Normal);
        }
        if (widget->focusPolicy() & Qt::TabFocus) focusable.push_back(widget);
    }
    // Tab goes through the focusable controls in template order.
    for (std::size_t i = 0; i + 1 < focusable.size(); ++i) {
        QWidget* next = focusable[i]->nextInFocusChain();
        while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        EXPECT_EQ(next, focusable[i + 1]) << "after control " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageLayoutTest, ::testing::Values(0u, 1u, 2u, 3u));

// Runs the sheet and calls `act` once it is open; the sheet is closed by `act`.
void RunSheetWith(QtOptionsSheet& sheet, platform::OptionsPageProcedure& procedure,
                  const std::function<void()>& act) {
    bool acted = false;
    QTimer::singleShot(0, [&] {
        acted = true;
        act();
    });
    sheet.Run("Tessmirel Options", OptionsPageTemplates(), procedure);
    EXPECT_TRUE(acted);
}

TEST(QtOptionsSheetTest, TabsInOrderPagesMadeWhenShownAndNoticesOnlyForCreatedPages) {
    FreshTestApplication();
    QtOptionsSheet sheet(ApplicationResources());
    RecordingProcedure procedure;
    RunSheetWith(sheet, procedure, [&] {
        ASSERT_TRUE(sheet.IsOpen());
        EXPECT_EQ(sheet.Dialog()->windowTitle().toStdString(), "Tessmirel Options");
        ASSERT_EQ(sheet.Tabs()->count(), 4);
        std::vector<std::string> titles;
        for (int i = 0; i < 4; ++i) titles.push_back(sheet.Tabs()->tabText(i).toStdString());
        EXPECT_EQ(titles, (std::vector<std::string>{"Control", "Options", "Advanced", "Out"}));
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
        sheet.Tabs()->setCurrentIndex(3);
        sheet.Buttons()->button(QDialogButtonBox::Apply)->click();
        qobject_cast<QPushButton*>(sheet.Pages()[0]->Control(kQuitButton))->click();
        sheet.Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_FALSE(sheet.IsOpen());
    EXPECT_EQ(procedure.heard, (std::vector<std::string>{"init 102", "init 101", "apply 102", "apply 101",
                                                         "command 1010", "apply 102", "apply 101"}));

    procedure.heard.clear();
    RunSheetWith(sheet, procedure, [&] {
        sheet.Tabs()->setCurrentIndex(2);
        auto* logging = qobject_cast<QCheckBox*>(sheet.Pages()[2]->Control(kLoggingCheck));
        ASSERT_NE(logging, nullptr);
        logging->click();
        EXPECT_TRUE(sheet.Pages()[2]->IsChecked(kLoggingCheck));  // toggled before the command
        sheet.Buttons()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(procedure.heard, (std::vector<std::string>{"init 102", "init 124", "command 1001",
                                                         "reset 102", "reset 124"}));
}

TEST(QtOptionsSheetTest, AQuitMessageClosesTheSheetWithoutNotices) {
    FreshTestApplication();
    QtOptionsSheet sheet(ApplicationResources());
    RecordingProcedure procedure;
    RunSheetWith(sheet, procedure, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(procedure.heard, std::vector<std::string>{"init 102"});
}

class QtSheetLogicTest : public ShellTest {
protected:
    QtSheetLogicTest() : qtSheet(ApplicationResources()) {
        qtParts = std::make_unique<ShellParts>(
            ShellParts{platform, *settings, *log, *server, qtLoop, &tray, &qtSheet, nullptr});
        window = std::make_unique<MainWindow>(*qtParts);
    }
    QApplication& application = FreshTestApplication();
    platform::QtUiLoop qtLoop;
    QtOptionsSheet qtSheet;
    std::unique_ptr<ShellParts> qtParts;
};

TEST_F(QtSheetLogicTest, TheWidgetsShowAndTakeTheRecord) {
    settings->password = "hidden";
    bool acted = false;
    QTimer::singleShot(0, [&] {
        acted = true;
        qtSheet.Tabs()->setCurrentIndex(1);
        QtOptionsPage* options = qtSheet.Pages()[1];
        auto* encoding = qobject_cast<QComboBox*>(options->Control(kEncodingList));
        auto* security = qobject_cast<QComboBox*>(options->Control(kSecurityList));
        auto* password = qobject_cast<QLineEdit*>(options->Control(kPasswordBox));
        auto* display = qobject_cast<QLineEdit*>(options->Control(kDisplayBox));
        ASSERT_TRUE(encoding && security && password && display);
        EXPECT_EQ(encoding->currentText().toStdString(), "Hextile");
        EXPECT_EQ(security->currentText().toStdString(), "None");
        EXPECT_EQ(password->text().toStdString(), "hidden");
        EXPECT_NE(password->displayText().toStdString(), "hidden");
        encoding->setCurrentIndex(1);
        security->setCurrentIndex(1);
        display->setText("12ab");
        auto* start = qobject_cast<QPushButton*>(qtSheet.Pages()[0]->Control(kStartStopButton));
        EXPECT_EQ(start->text().toStdString(), "Start VNC Server");
        qtSheet.Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    window->ShowOptions();
    EXPECT_TRUE(acted);
    EXPECT_EQ(settings->encoding, 0);
    EXPECT_EQ(settings->security, 2);
    EXPECT_EQ(settings->display, 12);
    EXPECT_FALSE(SettingsFileExists());
}

TEST_F(QtSheetLogicTest, QuitThroughTheButtonSavesAndClosesTheSheet) {
    QTimer::singleShot(0, [&] {
        qobject_cast<QPushButton*>(qtSheet.Pages()[0]->Control(kQuitButton))->click();
    });
    window->ShowOptions();
    EXPECT_FALSE(qtSheet.IsOpen());
    EXPECT_TRUE(SettingsFileExists());
    EXPECT_TRUE(qtLoop.QuitPosted());
}

}  // namespace
}  // namespace tessmirel::test
