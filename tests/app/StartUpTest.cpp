// The shell's start-up, its notification-area icon and its observer, with the whole shell in
// this process: the test's thread is the user-interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/PageTemplates.h"
#include "app/Resources.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::test {
namespace {

using platform::ScriptedOptionsSheet;
using platform::TrayAction;
using User = ScriptedOptionsSheet::User;
using Call = platform::RecordingTrayArea::Call;

class StartUpTest : public ShellTest {
protected:
    // Runs the shell; `whileRunning` runs on the user-interface thread once the loop runs, and
    // the window is then closed from outside.
    int RunThenClose(std::function<void()> whileRunning = {}) {
        return RunShell(*parts, *window, [this, whileRunning] {
            loop.Post([this, whileRunning] {
                if (whileRunning) whileRunning();
                loop.CloseFromOutside();
            });
        });
    }
    // A viewer that connects and completes its handshake.
    bool ConnectViewer(RfbTestClient& viewer) {
        return viewer.Connect(WaitForListener()) && viewer.HandshakeNone("RFB 003.003\n");
    }
};

TEST_F(StartUpTest, TheIconComesOnlyAfterTheStartUpSheetAndStaysIdleForAViewerThatCameMeanwhile) {
    settings->silent = 0;
    settings->icon = 1;
    RfbTestClient viewer;
    sheet.AddScript([&](User&) {
        EXPECT_TRUE(server->IsRunning());
        ASSERT_TRUE(ConnectViewer(viewer));
        // The connected image reaches the area while no icon is there: the modify fails.
        EXPECT_TRUE(PumpUntil([&] { return !tray.Calls().empty(); }));
        EXPECT_EQ(tray.ShownIcon(), 0);
    });
    int code = RunThenClose([&] { EXPECT_EQ(tray.ShownIcon(), kIdleTrayIcon); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(sheet.Runs(), 1);
    EXPECT_EQ(tray.Calls(), (std::vector<Call>{{TrayAction::Modify, kConnectedTrayIcon},
                                               {TrayAction::Add, kIdleTrayIcon},
                                               {TrayAction::Delete, kConnectedTrayIcon},
                                               {TrayAction::Delete, kIdleTrayIcon}}));
}

struct StartCase {
    std::int32_t silent;
    std::int32_t icon;
    int sheetRuns;
    std::vector<Call> calls;
};

class StartCaseTest : public StartUpTest, public ::testing::WithParamInterface<StartCase> {};

// A close from outside removes the icon (when Icon is on), ends with 0 and writes no settings.
TEST_P(StartCaseTest, SilentAndIconDecideTheSheetAndTheIcon) {
    settings->silent = GetParam().silent;
    settings->icon = GetParam().icon;
    int code = RunThenClose([&] { EXPECT_TRUE(server->IsRunning()); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(sheet.Runs(), GetParam().sheetRuns);
    EXPECT_EQ(tray.Calls(), GetParam().calls);
    EXPECT_FALSE(server->IsRunning());
    EXPECT_FALSE(SettingsFileExists());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StartCaseTest,
    ::testing::Values(StartCase{1, 1, 0,
                                {{TrayAction::Add, kIdleTrayIcon},
                                 {TrayAction::Delete, kConnectedTrayIcon},
                                 {TrayAction::Delete, kIdleTrayIcon}}},
                      StartCase{0, 1, 1,
                                {{TrayAction::Add, kIdleTrayIcon},
                                 {TrayAction::Delete, kConnectedTrayIcon},
                                 {TrayAction::Delete, kIdleTrayIcon}}},
                      StartCase{1, 0, 0, {}}, StartCase{0, 0, 1, {}}));

TEST_F(StartUpTest, IconOffMakesNoTrayCallWhateverViewersDo) {
    settings->silent = 1;
    settings->icon = 0;
    int code = RunThenClose([&] {
        RfbTestClient viewer;
        ASSERT_TRUE(ConnectViewer(viewer));
        viewer.Close();
        EXPECT_TRUE(WaitUntil([&] { return server->ConnectionCount() == 0; }));
        loop.RunPending();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(tray.LoadedImages().empty());
    EXPECT_TRUE(tray.Calls().empty());
}

TEST_F(StartUpTest, AMissingIdleImageIsReportedAndTheShellRunsOn) {
    settings->silent = 1;
    tray.RemoveResource(kIdleTrayIcon);
    int code = RunThenClose([&] { EXPECT_TRUE(server->IsRunning()); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(boxes->Boxes(), (std::vector<platform::RecordingMessageBoxes::Box>{
                                  {"Image Loading failed", "Tessmirel", platform::MessageIcon::None},
                                  {"Image Loading failed", "Tessmirel", platform::MessageIcon::None}}));
    // Only the delete with the connected image reached the area, and found no icon.
    EXPECT_EQ(tray.Calls(), (std::vector<Call>{{TrayAction::Delete, kConnectedTrayIcon}}));
}

TEST_F(StartUpTest, ViewersComingAndGoingSwitchTheImageAndIconIsReadAtEachEvent) {
    settings->silent = 1;
    int code = RunThenClose([&] {
        RfbTestClient first;
        ASSERT_TRUE(ConnectViewer(first));
        EXPECT_TRUE(PumpUntil([&] { return tray.ShownIcon() == kConnectedTrayIcon; }));
        first.Close();
        EXPECT_TRUE(PumpUntil([&] { return tray.ShownIcon() == kIdleTrayIcon; }));

        // Switched off as the sheet would: no call for the next events, not even the delete.
        {
            std::lock_guard<std::mutex> hold(settings->SettingsLock());
            settings->icon = 0;
        }
        RfbTestClient second;
        ASSERT_TRUE(ConnectViewer(second));
        second.Close();
        EXPECT_TRUE(WaitUntil([&] { return server->ConnectionCount() == 0; }));
        loop.RunPending();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(tray.Calls(), (std::vector<Call>{{TrayAction::Add, kIdleTrayIcon},
                                               {TrayAction::Modify, kConnectedTrayIcon},
                                               {TrayAction::Modify, kIdleTrayIcon}}));
    EXPECT_EQ(tray.ShownIcon(), kIdleTrayIcon);
}

TEST_F(StartUpTest, TheOutgoingConnectionIsMadeAgainWhenItWasTheLastAndHasGone) {
    settings->silent = 1;
    TestListener listening;
    settings->viewerIP = "127.0.0.1";
    settings->viewerPort = listening.Port();
    std::atomic<int> accepted{0};
    int code = RunThenClose([&] {
        std::thread viewerSide([&] {
            // The first connection ends after its handshake; the second stays.
            RfbTestClient first;
            int descriptor = listening.Accept();
            if (descriptor < 0) return;
            first.Adopt(descriptor);
            first.HandshakeNone("RFB 003.003\n");
            ++accepted;
            first.Close();
            RfbTestClient second;
            descriptor = listening.Accept();
            if (descriptor < 0) return;
            second.Adopt(descriptor);
            second.HandshakeNone("RFB 003.003\n");
            ++accepted;
            WaitUntil([&] { return server->ConnectionCount() == 1; });
        });
        window->Server().ConnectToViewer();
        viewerSide.join();
        EXPECT_EQ(accepted.load(), 2);
        EXPECT_TRUE(boxes->Boxes().empty());
    });
    EXPECT_EQ(code, 0);
}

TEST_F(StartUpTest, QuitFromTheStartUpSheetEndsWithoutAddingTheIcon) {
    settings->silent = 0;
    sheet.AddScript([](User& user) { EXPECT_TRUE(user.Click(kQuitButton)); });
    int code = RunShell(*parts, *window, [] { ADD_FAILURE() << "start-up went on after Quit"; });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(SettingsFileExists());
    EXPECT_FALSE(server->IsRunning());
    EXPECT_EQ(tray.Calls(), (std::vector<Call>{{TrayAction::Delete, kConnectedTrayIcon},
                                               {TrayAction::Delete, kIdleTrayIcon}}));
}

TEST_F(StartUpTest, ASecondInstancesRequestShowsTheSheetOnce) {
    settings->silent = 1;
    int code = RunThenClose([&] {
        sheet.AddScript([&](User&) { window->ShowOptions(); });
        window->ShowOptions();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(sheet.Runs(), 1);
    EXPECT_EQ(sheet.BroughtToFront(), 1);
}

// Settings that did not load: the server waits, the sheet opens whatever Silent says, and "Quit"
// writes over the file only once the user has applied the sheet, keeping the old file.
class HeldStartTest : public StartUpTest {
protected:
    void SetUp() override {
        WriteFile(SettingsFile(), kDamaged);
        ASSERT_FALSE(settings->Load());
        ASSERT_TRUE(settings->LoadFailure());
        parts->holdServer = true;
    }
    // Security Pwd, Silent 1, and no Icon key.
    const std::string kDamaged =
        "[Tessmirel]\nName =Held\nSecurity =Pwd\nPassword =pw-held\nEncoding =Raw\n"
        "Frequency =50\nDisplay =-5900\nSilent =1\nLogging =0\nAutostart =0\n";
};

TEST_F(HeldStartTest, QuitWithoutApplyingLeavesTheFileAsItWas) {
    bool sawSheet = false;
    sheet.AddScript([&](User& user) {
        sawSheet = true;
        EXPECT_FALSE(server->IsRunning());
        EXPECT_TRUE(user.Click(kQuitButton));
    });
    ::testing::internal::CaptureStderr();
    int code = RunShell(*parts, *window, [] { ADD_FAILURE() << "start-up went on after Quit"; });
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sawSheet);
    EXPECT_FALSE(server->IsRunning());
    EXPECT_EQ(ReadFile(SettingsFile()), kDamaged);
    EXPECT_FALSE(std::filesystem::exists(settings->UnloadedCopyPath()));
}

TEST_F(HeldStartTest, QuitAfterApplyingSavesWhatTheSheetShowsAndKeepsTheOldFile) {
    sheet.AddScript([&](User& user) {
        EXPECT_FALSE(server->IsRunning());
        EXPECT_TRUE(user.ShowPage(kOptionsPage));
        EXPECT_TRUE(user.Apply());
        EXPECT_TRUE(user.Click(kQuitButton));
    });
    int code = RunShell(*parts, *window, [] { ADD_FAILURE() << "start-up went on after Quit"; });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(settings->UnloadedCopyPath()), kDamaged);
    ServerSettings saved(platform);
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.name, "Held");
    EXPECT_EQ(saved.security, 2);
    EXPECT_EQ(saved.password, "pw-held");
    EXPECT_EQ(saved.icon, 1);
}

// Applying the command page alone sets no setting: Quit still leaves the file as it was.
TEST_F(HeldStartTest, ApplyingOnlyTheControlPageLeavesTheFileAsItWas) {
    sheet.AddScript([&](User& user) {
        EXPECT_TRUE(user.Apply());
        EXPECT_TRUE(user.Click(kQuitButton));
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunShell(*parts, *window, [] {}), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(SettingsFile()), kDamaged);
}

// Until the sheet is applied, neither the start button nor connecting out serves the defaults
// the record holds: each says why and starts nothing.
TEST_F(HeldStartTest, StartAndConnectServeNothingUntilTheSheetIsApplied) {
    sheet.AddScript([&](User& user) {
        EXPECT_TRUE(user.Click(kStartStopButton));
        EXPECT_TRUE(user.Click(kConnectButton));
        EXPECT_FALSE(server->IsRunning());
        EXPECT_TRUE(user.Click(kQuitButton));
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunShell(*parts, *window, [] {}), 0);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("tessmirel: not serving: the settings file did not load"), std::string::npos) << errors;
    int refusals = 0;
    for (const auto& box : boxes->Boxes())
        if (box.text.rfind("The server is not started: the settings file did not load", 0) == 0) ++refusals;
    EXPECT_EQ(refusals, 2);
}

}  // namespace
}  // namespace tessmirel::test
