// --set-password: the new password replaces the stored one, protected, and nothing else changes.
#include <gtest/gtest.h>

#include <deque>

#include "app/SetPassword.h"
#include "tests/settings/SettingsFixture.h"

namespace tessmirel::test {
namespace {

// Answers the prompts from a list, and records them.
struct ScriptedPrompt {
    PasswordPrompt Prompt(bool confirm) {
        return {confirm, [this](std::string_view prompt, std::string& problem) {
                    asked.emplace_back(prompt);
                    if (answers.empty()) {
                        problem = "no password was given";
                        return std::optional<std::string>();
                    }
                    std::optional<std::string> answer = answers.front();
                    answers.pop_front();
                    return answer;
                }};
    }
    std::deque<std::string> answers;
    std::vector<std::string> asked;
};

const KeyValues kStoredSettings = {
    {"Name", "Desk"},    {"Security", "Pwd"}, {"Password", "old"},     {"Encoding", "Raw"},
    {"Frequency", "70"}, {"Display", "4"},    {"Silent", "1"},         {"Icon", "1"},
    {"Logging", "0"},    {"Autostart", "0"},  {"ViewerIP", "1.2.3.4"}, {"ViewerPort", "5500"},
    {"RepeaterId", "9"}};

TEST_F(SettingsTest, SetPasswordReplacesOnlyThePassword) {
    WriteSettings(SettingsText(kStoredSettings));
    ServerSettings before(device);
    ASSERT_TRUE(before.Load());

    ScriptedPrompt script{{"n3w pass", "n3w pass"}, {}};
    ::testing::internal::CaptureStderr();
    int code = SetPassword(device, script.Prompt(true));
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(script.asked, (std::vector<std::string>{"New password: ", "Retype new password: "}));

    EXPECT_EQ(StoredPasswordLine()->rfind("tsm1:", 0), 0u);
    EXPECT_EQ(ReadSettings().find("n3w pass"), std::string::npos);
    EXPECT_EQ(errors.find("n3w pass"), std::string::npos);
    ServerSettings after(device);
    ASSERT_TRUE(after.Load());
    Fields expected = FieldsOf(before);
    expected.password = "n3w pass";
    EXPECT_EQ(FieldsOf(after), expected);
}

TEST_F(SettingsTest, SetPasswordWithoutSettingsSavesTheDefaults) {
    ScriptedPrompt script{{"fresh"}, {}};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SetPassword(device, script.Prompt(false)), 0);
    ::testing::internal::GetCapturedStderr();
    ServerSettings after(device);
    ASSERT_TRUE(after.Load());
    Fields expected = DefaultFields();
    expected.password = "fresh";
    EXPECT_EQ(FieldsOf(after), expected);
}

TEST_F(SettingsTest, SetPasswordChangesNothingWithoutAGoodPassword) {
    struct Case {
        const char* name;
        bool confirm;
        std::deque<std::string> answers;
    } cases[] = {
        {"Mismatch", true, {"one", "two"}},
        {"NoAnswer", false, {}},
        {"NoConfirmation", true, {"one"}},
        {"TooLong", false, {std::string(256, 'x')}},
        {"Empty", false, {""}},
    };
    WriteSettings(SettingsText(kStoredSettings));
    const std::string stored = ReadSettings();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt script{c.answers, {}};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(SetPassword(device, script.Prompt(c.confirm)), 1);
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("the password is unchanged"), std::string::npos) << errors;
        EXPECT_EQ(ReadSettings(), stored);
    }
}

TEST_F(SettingsTest, SetPasswordWarnsThatOnlyEightCharactersAreChecked) {
    WriteSettings(SettingsText(kStoredSettings));
    for (const auto& [password, warned] : {std::pair<std::string, bool>{"12345678", false},
                                           std::pair<std::string, bool>{"123456789", true}}) {
        SCOPED_TRACE(password);
        ScriptedPrompt script{{password}, {}};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(SetPassword(device, script.Prompt(false)), 0);
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.find("only the first 8 characters") != std::string::npos, warned) << errors;
        ServerSettings after(device);
        ASSERT_TRUE(after.Load());
        EXPECT_EQ(after.password, password);
    }
}

TEST_F(SettingsTest, SetPasswordMendsAFileThatDidNotLoadAndSaysWhatItReplaced) {
    struct Case {
        const char* name;
        KeyValues lines;
        const char* said;
    };
    KeyValues unopened = kStoredSettings;
    unopened[2].second = "tsm1:" + std::string(60, 'A');  // the password, from elsewhere
    KeyValues openWithoutIcon = kStoredSettings;
    openWithoutIcon[1].second = "None";
    openWithoutIcon.erase(openWithoutIcon.begin() + 7);
    const Case cases[] = {
        {"PasswordThatDoesNotOpen", unopened, "the stored password does not open"},
        {"MissingKeyAndNoPassword", openWithoutIcon, "Security is set to Pwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = SettingsText(c.lines);
        WriteSettings(damaged);
        ScriptedPrompt script{{"mended-pw"}, {}};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(SetPassword(device, script.Prompt(false)), 0);
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("it replaced the settings file that did not load"), std::string::npos)
            << errors;
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        EXPECT_EQ(ReadFile(SettingsFile() + ".damaged"), damaged);
        ServerSettings after(device);
        ASSERT_TRUE(after.Load());
        EXPECT_EQ(after.password, "mended-pw");
        EXPECT_EQ(after.security, 2);
        EXPECT_EQ(after.name, "Desk");
        EXPECT_EQ(after.display, 4);
    }
}

TEST_F(SettingsTest, SetPasswordReportsASaveThatFails) {
    WriteFile(home.File("plain"), "x");
    device.homeDirectory = home.File("plain") + "/";
    ScriptedPrompt script{{"pw"}, {}};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SetPassword(device, script.Prompt(false)), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes->Count("Could not save settings"), 1);
}

}  // namespace
}  // namespace tessmirel::test
