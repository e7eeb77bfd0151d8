// The options sheet's logic, driven through scripted pages by control identifier.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "app/PageTemplates.h"
#include "app/Resources.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::test {
namespace {

using platform::ScriptedOptionsSheet;
using platform::TrayAction;
using User = ScriptedOptionsSheet::User;
using Call = platform::RecordingTrayArea::Call;

class OptionsSheetTest : public ShellTest {
protected:
    // Shows the sheet once with the script.
    void RunSheet(ScriptedOptionsSheet::Script script) {
        sheet.AddScript(std::move(script));
        window->ShowOptions();
    }
};

struct ListCase {
    std::int32_t encoding;
    std::int32_t security;
    const char* encodingShown;
    const char* securityShown;
};

class ListFillTest : public OptionsSheetTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListFillTest, ListsHoldTheirEntriesInOrderAndSelectTheRecordsValue) {
    settings->encoding = GetParam().encoding;
    settings->security = GetParam().security;
    RunSheet([](User& user) {
        ASSERT_TRUE(user.ShowPage(kOptionsPage));
        platform::VirtualOptionsPage* page = user.Page(kOptionsPage);
        EXPECT_EQ(page->Entries(kEncodingList), (std::vector<std::string>{"Hextile", "Raw"}));
        EXPECT_EQ(page->Entries(kSecurityList), (std::vector<std::string>{"None", "Pwd"}));
        EXPECT_EQ(page->SelectedText(kEncodingList), GetParam().encodingShown);
        EXPECT_EQ(page->SelectedText(kSecurityList), GetParam().securityShown);
    });
}

INSTANTIATE_TEST_SUITE_P(Values, ListFillTest,
                         ::testing::Values(ListCase{5, 1, "Hextile", "None"},
                                           ListCase{0, 2, "Raw", "Pwd"},
                                           // Anything else: no encoding selected, security Pwd.
                                           ListCase{7, 3, "", "Pwd"}));

TEST_F(OptionsSheetTest, RawAndPwdReachTheRecordAtOkAndTheFileOnlyAtQuit) {
    ASSERT_EQ(settings->encoding, 5);
    ASSERT_EQ(settings->security, 1);
    RunSheet([](User& user) {
        ASSERT_TRUE(user.ShowPage(kOptionsPage));
        EXPECT_TRUE(user.Choose(kEncodingList, "Raw"));
        EXPECT_TRUE(user.Choose(kSecurityList, "Pwd"));
        EXPECT_TRUE(user.Ok());
    });
    EXPECT_EQ(settings->encoding, 0);
    EXPECT_EQ(settings->security, 2);
    EXPECT_FALSE(SettingsFileExists());

    RunSheet([](User& user) { EXPECT_TRUE(user.Click(kQuitButton)); });
    std::string file = ReadFile(SettingsFile());
    EXPECT_NE(file.find("Encoding =Raw\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Security =Pwd\n"), std::string::npos) << file;
    EXPECT_TRUE(loop.QuitPosted());
}

struct NumberCase {
    const char* typed;
    std::int32_t display;
};

class DisplayBoxTest : public OptionsSheetTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(DisplayBoxTest, TheBoxsTextBecomesTheDisplayNumber) {
    settings->display = 44;
    RunSheet([](User& user) {
        ASSERT_TRUE(user.ShowPage(kOptionsPage));
        EXPECT_EQ(user.Page(kOptionsPage)->Text(kDisplayBox), "44");
        EXPECT_TRUE(user.Type(kDisplayBox, GetParam().typed));
        EXPECT_TRUE(user.Ok());
    });
    EXPECT_EQ(settings->display, GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(Texts, DisplayBoxTest,
                         ::testing::Values(NumberCase{"12ab", 12}, NumberCase{"", 0},
                                           NumberCase{"-3", -3}, NumberCase{"  +8", 8},
                                           NumberCase{"x7", 0},
                                           NumberCase{"99999999999", std::numeric_limits<std::int32_t>::max()}));

TEST_F(OptionsSheetTest, EveryFieldIsFilledAndAppliedAsTyped) {
    settings->name = "Kelvara";
    settings->password = "secret";
    settings->viewerIP = "10.1.2.3";
    settings->viewerPort = 5500;
    settings->repeaterId = 12;
    settings->autostart = 3;
    settings->silent = 0;
    settings->icon = 1;
    RunSheet([this](User& user) {
        ASSERT_TRUE(user.ShowPage(kOptionsPage));
        ASSERT_TRUE(user.ShowPage(kAdvancedPage));
        ASSERT_TRUE(user.ShowPage(kOutPage));
        platform::VirtualOptionsPage* options = user.Page(kOptionsPage);
        EXPECT_EQ(options->Text(kNameBox), "Kelvara");
        EXPECT_EQ(options->Text(kPasswordBox), "secret");
        EXPECT_EQ(options->Kind(kPasswordBox), platform::ControlKind::PasswordBox);
        platform::VirtualOptionsPage* advanced = user.Page(kAdvancedPage);
        EXPECT_EQ(advanced->Text(kFrequencyBox), "20");
        EXPECT_FALSE(advanced->IsChecked(kLoggingCheck));
        EXPECT_TRUE(advanced->IsChecked(kAutostartCheck));
        EXPECT_FALSE(advanced->IsChecked(kSilentCheck));
        EXPECT_TRUE(advanced->IsChecked(kIconCheck));
        platform::VirtualOptionsPage* out = user.Page(kOutPage);
        EXPECT_EQ(out->Text(kViewerIPBox), "10.1.2.3");
        EXPECT_EQ(out->Text(kViewerPortBox), "5500");
        EXPECT_EQ(out->Text(kRepeaterIdBox), "12");

        // Nothing is validated; white space stays part of the texts.
        EXPECT_TRUE(user.Type(kNameBox, " Desk "));
        EXPECT_TRUE(user.Type(kPasswordBox, std::string(300, 'p')));
        EXPECT_TRUE(user.Type(kFrequencyBox, "0"));
        EXPECT_TRUE(user.Click(kAutostartCheck));
        EXPECT_TRUE(user.Click(kSilentCheck));
        EXPECT_TRUE(user.Click(kIconCheck));
        EXPECT_TRUE(user.Type(kViewerIPBox, " host.example "));
        EXPECT_TRUE(user.Type(kViewerPortBox, "-1"));
        EXPECT_TRUE(user.Type(kRepeaterIdBox, "77 rest"));
        EXPECT_TRUE(user.Apply());
        EXPECT_EQ(settings->name, " Desk ");
        EXPECT_TRUE(user.Cancel());
    });
    EXPECT_EQ(settings->password, std::string(255, 'p'));
    EXPECT_EQ(settings->frequency, 0);
    EXPECT_EQ(settings->autostart, 0);
    EXPECT_EQ(settings->silent, 1);
    EXPECT_EQ(settings->icon, 0);
    EXPECT_EQ(settings->viewerIP, " host.example ");
    EXPECT_EQ(settings->viewerPort, -1);
    EXPECT_EQ(settings->repeaterId, 77);
    EXPECT_FALSE(SettingsFileExists());
}

TEST_F(OptionsSheetTest, CancelReadsNothingBack) {
    RunSheet([](User& user) {
        ASSERT_TRUE(user.ShowPage(kOptionsPage));
        EXPECT_TRUE(user.Type(kNameBox, "Other"));
        EXPECT_TRUE(user.Choose(kEncodingList, "Raw"));
        EXPECT_TRUE(user.Cancel());
    });
    EXPECT_EQ(settings->name, "Kelvara");
    EXPECT_EQ(settings->encoding, 5);
}

TEST_F(OptionsSheetTest, APageNeverOpenedIsNeitherFilledNorApplied) {
    // An encoding no list entry stands for: applying the Options page would make it Raw (0).
    settings->encoding = 7;
    RunSheet([](User& user) {
        EXPECT_EQ(user.Page(kOptionsPage), nullptr);
        EXPECT_TRUE(user.Ok());
    });
    EXPECT_EQ(sheet.LastCreatedPages(), std::vector<int>{kControlPage});
    EXPECT_EQ(settings->encoding, 7);
    EXPECT_EQ(sheet.LastCaption(), "Tessmirel Options");
}

TEST_F(OptionsSheetTest, ConnectToViewerUsesTheAppliedPortAndStartsAStoppedServer) {
    TestListener applied;
    TestListener typed;
    settings->viewerIP = "127.0.0.1";
    settings->viewerPort = applied.Port();
    RfbTestClient viewer;
    std::thread listeningViewer([&] {
        int descriptor = applied.Accept();
        if (descriptor < 0) return;
        viewer.Adopt(descriptor);
        viewer.HandshakeNone("RFB 003.003\n");
    });
    ASSERT_FALSE(server->IsRunning());
    RunSheet([&](User& user) {
        ASSERT_TRUE(user.ShowPage(kOutPage));
        EXPECT_TRUE(user.Type(kViewerPortBox, std::to_string(typed.Port())));
        EXPECT_TRUE(user.Click(kConnectButton));
        EXPECT_TRUE(server->IsRunning());
        // A start from elsewhere leaves the button as it was, and the button acts on the
        // server's actual state.
        EXPECT_EQ(user.Page(kControlPage)->Text(kStartStopButton), "Start VNC Server");
        EXPECT_TRUE(user.Click(kStartStopButton));
        EXPECT_FALSE(server->IsRunning());
        EXPECT_EQ(user.Page(kControlPage)->Text(kStartStopButton), "Start VNC Server");
    });
    listeningViewer.join();
    EXPECT_GE(viewer.Descriptor(), 0);
    // The connect ran to its end on this thread: a connection to the typed port would be there.
    EXPECT_LT(typed.Accept(0), 0);
    EXPECT_EQ(settings->viewerPort, applied.Port());
}

TEST_F(OptionsSheetTest, StartStopButtonFollowsTheServer) {
    RunSheet([&](User& user) {
        platform::VirtualOptionsPage* control = user.Page(kControlPage);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Text(kStartStopButton), "Start VNC Server");
        EXPECT_TRUE(user.Click(kStartStopButton));
        EXPECT_TRUE(server->IsRunning());
        EXPECT_EQ(control->Text(kStartStopButton), "Stop VNC Server");
        EXPECT_NE(WaitForListener(), 0);
    });
    // A sheet opened while the server runs says so.
    RunSheet([&](User& user) {
        EXPECT_EQ(user.Page(kControlPage)->Text(kStartStopButton), "Stop VNC Server");
        EXPECT_TRUE(user.Click(kStartStopButton));
        EXPECT_FALSE(server->IsRunning());
        EXPECT_EQ(user.Page(kControlPage)->Text(kStartStopButton), "Start VNC Server");
    });
}

TEST_F(OptionsSheetTest, EnableLoggingActsAtOnceAndSurvivesCancel) {
    ASSERT_FALSE(settings->logging);
    RunSheet([&](User& user) {
        ASSERT_TRUE(user.ShowPage(kAdvancedPage));
        EXPECT_TRUE(user.Click(kLoggingCheck));
        EXPECT_TRUE(settings->logging);
        EXPECT_TRUE(log->IsEnabled());
        EXPECT_TRUE(user.Cancel());
    });
    EXPECT_TRUE(settings->logging);
    log->Write("after cancel\n");
    RunSheet([&](User& user) {
        ASSERT_TRUE(user.ShowPage(kAdvancedPage));
        EXPECT_TRUE(user.Page(kAdvancedPage)->IsChecked(kLoggingCheck));
        EXPECT_TRUE(user.Click(kLoggingCheck));
        EXPECT_FALSE(log->IsEnabled());
        EXPECT_TRUE(user.Cancel());
    });
    EXPECT_FALSE(settings->logging);
    log->Write("dropped\n");
    EXPECT_EQ(ReadFile(home.File("log.txt")), "after cancel\n");
    EXPECT_FALSE(SettingsFileExists());
}

TEST_F(OptionsSheetTest, QuitSavesTheRecordWithoutUnappliedChangesThenEndsInOrder) {
    settings->logging = true;
    log->SetEnabled(true);
    log->Open();
    window->Create();
    ASSERT_NE(WaitForListener(), 0);
    ASSERT_TRUE(window->Tray().UpdateTrayIcon(kIdleTrayIcon, TrayAction::Add));
    RunSheet([&](User& user) {
        ASSERT_TRUE(user.ShowPage(kOptionsPage));
        EXPECT_TRUE(user.Type(kNameBox, "Typed"));
        EXPECT_TRUE(user.Click(kQuitButton));
        // The quit message closes the sheet.
        EXPECT_FALSE(user.IsOpen());
        EXPECT_FALSE(user.Ok());
    });
    EXPECT_NE(ReadFile(SettingsFile()).find("Name =Kelvara\n"), std::string::npos);
    EXPECT_EQ(settings->name, "Kelvara");
    EXPECT_FALSE(server->IsRunning());
    EXPECT_EQ(tray.Calls(), (std::vector<Call>{{TrayAction::Add, kIdleTrayIcon},
                                               {TrayAction::Delete, kConnectedTrayIcon},
                                               {TrayAction::Delete, kIdleTrayIcon}}));
    EXPECT_EQ(tray.ShownIcon(), 0);
    // The log was closed, and flushed, by "Quit" itself.
    std::string written = ReadFile(home.File("log.txt"));
    EXPECT_NE(written.find("# Tessmirel Server v1.4.1.0\n"), std::string::npos) << written;
    EXPECT_TRUE(loop.QuitPosted());
    EXPECT_EQ(loop.Run(), 0);
}

TEST_F(OptionsSheetTest, QuitWithIconOffMakesNoTrayCall) {
    settings->icon = 0;
    RunSheet([](User& user) { EXPECT_TRUE(user.Click(kQuitButton)); });
    EXPECT_TRUE(tray.Calls().empty());
    EXPECT_TRUE(SettingsFileExists());
}

TEST_F(OptionsSheetTest, SoftResetRestartsAtOnceAndSavesNothing) {
    window->Create();
    RunSheet([&](User& user) { EXPECT_TRUE(user.Click(kSoftResetButton)); });
    EXPECT_EQ(system->Reboots(), 1);
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_TRUE(server->IsRunning());
    EXPECT_FALSE(loop.QuitPosted());
}

TEST_F(OptionsSheetTest, ShowingAgainWhileOpenBringsTheSheetForward) {
    RunSheet([&](User& user) {
        window->ShowOptions();
        EXPECT_TRUE(user.IsOpen());
    });
    EXPECT_EQ(sheet.Runs(), 1);
    EXPECT_EQ(sheet.BroughtToFront(), 1);
}

TEST_F(OptionsSheetTest, ControlPageShowsItsButtonsAndTheVersion) {
    RunSheet([](User& user) {
        platform::VirtualOptionsPage* control = user.Page(kControlPage);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Text(kSoftResetButton), "Soft Reset Device");
        EXPECT_EQ(control->Text(kConnectButton), "Connect To Viewer");
        EXPECT_EQ(control->Text(kQuitButton), "Quit");
        EXPECT_EQ(control->Text(kVersionLabel), "v. 1.4.1.0");
        // The version label and anything else without a command do nothing.
        EXPECT_FALSE(user.Click(kVersionLabel));
    });
    EXPECT_FALSE(loop.QuitPosted());
}

}  // namespace
}  // namespace tessmirel::test
