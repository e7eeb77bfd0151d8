// The password at rest: saved protected, read in either form, and a protected value that does
// not open never taken for the password.
#include <gtest/gtest.h>

#include <functional>

#include "platform/linux/secrets/SodiumSecretStore.h"
#include "tests/settings/CaseName.h"
#include "tests/settings/SettingsFixture.h"

namespace tessmirel::test {
namespace {

KeyValues FileWithPassword(const std::string& stored) {
    return {{"Name", "Tess"},    {"Security", "Pwd"}, {"Password", stored}, {"Encoding", "Raw"},
            {"Frequency", "50"}, {"Display", "2"},    {"Silent", "1"},      {"Icon", "1"},
            {"Logging", "0"},    {"Autostart", "0"}};
}

TEST_F(SettingsTest, SavedPasswordIsProtectedAndReadsBack) {
    ServerSettings saved(device);
    saved.SetDefaults();
    saved.password = "correct horse";
    ASSERT_TRUE(saved.Save());

    std::optional<std::string> stored = StoredPasswordLine();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rfind("tsm1:", 0), 0u) << *stored;
    EXPECT_EQ(ReadSettings().find("correct horse"), std::string::npos);
    EXPECT_EQ(ReadSettings().find("horse"), std::string::npos);

    ServerSettings loaded(device);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.password, "correct horse");
    EXPECT_FALSE(loaded.LoadFailure());
}

TEST_F(SettingsTest, PlainPasswordIsAcceptedAndTheNextSaveProtectsIt) {
    WriteSettings(SettingsText(FileWithPassword("opensesame")));
    ServerSettings settings(device);
    ASSERT_TRUE(settings.Load());
    EXPECT_EQ(settings.password, "opensesame");
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadSettings().find("opensesame"), std::string::npos);
    ServerSettings again(device);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.password, "opensesame");
}

struct UnopenedCase {
    const char* name;
    // Makes the stored text from a protected form of "hunter2" sealed with this home's key.
    std::function<std::string(const std::string& sealed, const std::string& otherKeySealed)> stored;
};

void PrintTo(const UnopenedCase& c, std::ostream* out) { *out << c.name; }

class UnopenedPassword : public SettingsTest, public ::testing::WithParamInterface<UnopenedCase> {};

TEST_P(UnopenedPassword, FailsTheLoadWithItsReason) {
    std::optional<std::string> sealed = device.secrets->Protect("hunter2");
    TemporaryDirectory otherHome;
    platform::SodiumSecretStore otherStore(otherHome.File("keys"));
    std::optional<std::string> otherSealed = otherStore.Protect("hunter2");
    ASSERT_TRUE(sealed && otherSealed);
    WriteSettings(SettingsText(FileWithPassword(GetParam().stored(*sealed, *otherSealed))));

    ServerSettings settings(device);
    EXPECT_FALSE(settings.Load());
    // The keys read before the password keep what the file gave them.
    EXPECT_EQ(settings.name, "Tess");
    EXPECT_EQ(settings.security, 2);
    EXPECT_EQ(settings.password, "");
    // The keys after it are read too, so that the sheet shows them to set right.
    EXPECT_EQ(settings.display, 2);
    ASSERT_TRUE(settings.LoadFailure());
    const std::string& reason = *settings.LoadFailure();
    EXPECT_NE(reason.find("password does not open"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("hunter2"), std::string::npos);
    EXPECT_EQ(reason.find(GetParam().stored(*sealed, *otherSealed)), std::string::npos);
    EXPECT_TRUE(boxes->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UnopenedPassword,
    ::testing::Values(
        UnopenedCase{"AnotherUsersKey",
                     [](const std::string&, const std::string& other) { return other; }},
        UnopenedCase{"OneCharacterChanged",
                     [](const std::string& sealed, const std::string&) {
                         std::string damaged = sealed;
                         char& c = damaged[damaged.size() / 2];
                         c = c == 'A' ? 'B' : 'A';
                         return damaged;
                     }},
        UnopenedCase{"CutShort",
                     [](const std::string& sealed, const std::string&) {
                         return sealed.substr(0, sealed.size() - 8);
                     }},
        // A plain password that happens to start with the marking is read as a protected one.
        UnopenedCase{
            "PlainTextWithTheMarking",
            [](const std::string&, const std::string&) { return std::string("tsm1:hunter2"); }}),
    test::CaseName());

TEST_F(SettingsTest, LongPasswordIsStoredAsTheLongestPrefixThatReadsBack) {
    std::string longPassword;
    for (int i = 0; i < 255; ++i) longPassword.push_back(static_cast<char>('!' + i % 90));
    ServerSettings saved(device);
    saved.SetDefaults();
    saved.password = longPassword;
    ASSERT_TRUE(saved.Save());
    ASSERT_LE(StoredPasswordLine()->size(), IniFile::kMaxReadLength);

    ServerSettings loaded(device);
    ASSERT_TRUE(loaded.Load());
    // Far beyond the 8 bytes that authentication uses.
    EXPECT_GE(loaded.password.size(), 100u);
    EXPECT_EQ(longPassword.rfind(loaded.password, 0), 0u);
}

TEST_F(SettingsTest, HighBytesInThePasswordAndNameSurviveASave) {
    ServerSettings saved(device);
    saved.SetDefaults();
    saved.password = "p\xe4\xdf\xff";
    saved.name = "Caf\xe9 \x80";
    ASSERT_TRUE(saved.Save());
    ServerSettings loaded(device);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.password, "p\xe4\xdf\xff");
    EXPECT_EQ(loaded.name, "Caf\xe9 \x80");
}

TEST_F(SettingsTest, SaveWithoutASecretStoreRefusesToWriteAPassword) {
    WriteSettings("[Tessmirel]\nName =old\n");
    device.secrets.reset();
    ServerSettings settings(device);
    settings.SetDefaults();
    settings.password = "topsecret";
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(ReadSettings(), "[Tessmirel]\nName =old\n");
    EXPECT_EQ(boxes->Count("Could not save settings"), 1);
    // Without a password there is nothing to protect.
    settings.password.clear();
    EXPECT_TRUE(settings.Save());
    EXPECT_EQ(StoredPasswordLine(), "");
}

}  // namespace
}  // namespace tessmirel::test
