// A settings file that is there but does not load: the load fails with a reason that names what
// is wrong (never a password), and a save does not write over the file unless allowed, keeping
// the old file beside the new one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "settings/SettingsFileCheck.h"
#include "tests/settings/CaseName.h"
#include "tests/settings/SettingsFixture.h"

namespace tessmirel::test {
namespace {

const KeyValues kGoodFile = {
    {"Name", "Tess"},    {"Security", "Pwd"}, {"Password", "s3cret-pw"}, {"Encoding", "Raw"},
    {"Frequency", "50"}, {"Display", "2"},    {"Silent", "1"},           {"Icon", "1"},
    {"Logging", "0"},    {"Autostart", "0"}};

KeyValues With(KeyValues lines, const std::string& key, const std::string& value) {
    for (auto& [k, v] : lines)
        if (k == key) v = value;
    return lines;
}

std::string Noise(std::size_t size) {
    std::string noise;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(state >> 24));
    }
    return noise;
}

struct DamageCase {
    const char* name;
    std::string text;
    const char* reason;  // a part of the reason
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedFile : public SettingsTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFile, FailsTheLoadWithItsReason) {
    WriteSettings(GetParam().text);
    ServerSettings settings(device);
    EXPECT_FALSE(settings.Load());
    ASSERT_TRUE(settings.LoadFailure());
    EXPECT_NE(settings.LoadFailure()->find(GetParam().reason), std::string::npos)
        << *settings.LoadFailure();
    EXPECT_EQ(settings.LoadFailure()->find("s3cret"), std::string::npos);
    EXPECT_EQ(registry->SetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DamagedFile,
    ::testing::Values(
        DamageCase{"NulBeforeTheHeader", std::string(1, '\0') + SettingsText(kGoodFile),
                   "line 1 cannot be read: it holds a 0x00 byte"},
        DamageCase{"NulInAValue", "[Tessmirel]\nName =Te" + std::string(1, '\0') + "ss\n",
                   "line 2 cannot be read: it holds a 0x00 byte"},
        DamageCase{"LineWithoutEquals", "[Tessmirel]\nName =Tess\nSecurity Pwd\n",
                   "line 3 cannot be read: it has no \"=\""},
        DamageCase{"HeaderWithoutBracket", "[Tessmirel\nName =Tess\n",
                   "line 1 cannot be read: its section header has no \"]\""},
        DamageCase{"OverlongValue", "[Tessmirel]\nName =" + std::string(256, 'x') + "\n",
                   "line 2 cannot be read: its value is longer than 255"},
        DamageCase{"OverlongKey", "[Tessmirel]\n" + std::string(256, 'k') + " =1\n",
                   "its key is longer than 255"},
        DamageCase{"OneMegabyteOfNoise", Noise(1 << 20), "larger than 64 KiB"},
        DamageCase{"ShortNoise", Noise(4000), "cannot be read"},
        DamageCase{"EmptyFile", "", "the key \"Name\" is missing"},
        DamageCase{"OtherSectionOnly", "[Other]\nName =x\n", "the key \"Name\" is missing"},
        // Words that once meant no password at all, and a password check with no password.
        DamageCase{"SecurityNeitherNoneNorPwd", SettingsText(With(kGoodFile, "Security", "Password")),
                   "the key \"Security\" is neither None nor Pwd"},
        DamageCase{"SecurityEmpty", SettingsText(With(kGoodFile, "Security", "")),
                   "the key \"Security\" is neither None nor Pwd"},
        DamageCase{"PwdWithoutPassword", SettingsText(With(kGoodFile, "Password", " ")),
                   "Security is Pwd but the file holds no password"},
        // A later line used to win silently: this file served with no password.
        DamageCase{"SecurityTwice", SettingsText(kGoodFile) + "Security =None\n",
                   "the key \"Security\" is given twice (lines 3 and 12)"},
        DamageCase{"KeyTwiceSpacedDifferently", "[Tessmirel]\nName =a\n Na me =b\n",
                   "the key \"Name\" is given twice (lines 2 and 3)"},
        // A line that is not a key the program knows could hold a password: it is not quoted.
        DamageCase{"UnnamedKeyTwice", "[Tessmirel]\nmy s3cret-pw! =1\nmy s3cret-pw! =2\n",
                   "a key is given twice (lines 2 and 3)"},
        DamageCase{"KeyInASecondSectionOfTheName", SettingsText(kGoodFile) + "[Other]\nName =x\n[Tessmirel]\nName =y\n",
                   "the key \"Name\" is given twice (lines 2 and 15)"},
        // Display once took whatever the number conversion made of it.
        DamageCase{"DisplayText", SettingsText(With(kGoodFile, "Display", "abc")),
                   "the key \"Display\" is not a number from 0 to 59635"},
        DamageCase{"DisplayDigitsThenText", SettingsText(With(kGoodFile, "Display", "7x")),
                   "the key \"Display\" is not a number from 0 to 59635"},
        DamageCase{"DisplayOverflowing", SettingsText(With(kGoodFile, "Display", "99999999999")),
                   "the key \"Display\" is not a number from 0 to 59635"},
        DamageCase{"DisplayNegative", SettingsText(With(kGoodFile, "Display", "-5901")),
                   "the key \"Display\" is not a number from 0 to 59635"},
        DamageCase{"DisplayPastTheLastPort", SettingsText(With(kGoodFile, "Display", "59636")),
                   "the key \"Display\" is not a number from 0 to 59635"}),
    test::CaseName());

TEST_F(SettingsTest, DisplayTakesEveryNumberThatGivesAPort) {
    for (const char* value : {"0", " 12 ", "59635"}) {
        SCOPED_TRACE(value);
        WriteSettings(SettingsText(With(kGoodFile, "Display", value)));
        ServerSettings settings(device);
        EXPECT_TRUE(settings.Load()) << settings.LoadFailure().value_or("");
        EXPECT_EQ(settings.display, std::stoi(value));
    }
}

TEST(SettingsFileCheckTest, OtherSectionsMayRepeatTheirKeys) {
    EXPECT_EQ(FindRepeatedKey("[Other]\nA =1\nA =2\n[Tessmirel]\nA =3\n", "Tessmirel"), std::nullopt);
    EXPECT_EQ(FindRepeatedKey("[Tessmirel]\n; A =1\nA =2\n\n", "Tessmirel"), std::nullopt);
}

TEST(SettingsFileCheckTest, AcceptsWhatTheWriterAndAPersonWrite) {
    for (const char* text : {"", "[Tessmirel]\nName =x\n", "\n\n  ; a comment\n[S] x =1\n",
                             "[S]\r\nA =1\r\n\r\n", "[S]\nlast =no line feed", "  [ S ]  \n",
                             "[S]\nA=1=2\n# x =1\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FindUnreadableLine(text), std::nullopt);
    }
    EXPECT_EQ(FindUnreadableLine("[" + std::string(255, 'n') + "]\nA =" + std::string(255, 'v')),
              std::nullopt);
}

TEST_F(SettingsTest, AFileThatCannotBeReadFailsTheLoad) {
    std::filesystem::create_directory(SettingsFile());
    ServerSettings settings(device);
    EXPECT_FALSE(settings.Load());
    ASSERT_TRUE(settings.LoadFailure());
    EXPECT_NE(settings.LoadFailure()->find("cannot be read"), std::string::npos);
}

// A FIFO in the file's place once held the start for ever: the open waited for a writer.
TEST_F(SettingsTest, AFifoIsAFileThatDoesNotLoadAndIsNotWaitedFor) {
    ASSERT_EQ(::mkfifo(SettingsFile().c_str(), 0600), 0);
    ServerSettings settings(device);
    EXPECT_FALSE(settings.Load());
    ASSERT_TRUE(settings.LoadFailure());
    EXPECT_NE(settings.LoadFailure()->find("it is not a regular file"), std::string::npos)
        << *settings.LoadFailure();
    std::filesystem::remove(SettingsFile());
    std::filesystem::create_symlink(home.File("fifo"), SettingsFile());
    ASSERT_EQ(::mkfifo(home.File("fifo").c_str(), 0600), 0);
    ServerSettings linked(device);
    EXPECT_FALSE(linked.Load());
    EXPECT_TRUE(linked.LoadFailure());
}

TEST_F(SettingsTest, ADanglingLinkIsAFileThatDoesNotLoad) {
    std::filesystem::create_symlink(home.File("gone.ini"), SettingsFile());
    ServerSettings settings(device);
    EXPECT_FALSE(settings.Load());
    EXPECT_TRUE(settings.LoadFailure());
}

TEST_F(SettingsTest, SaveLeavesAFileThatDidNotLoadAlone) {
    KeyValues lines = kGoodFile;
    lines.erase(lines.begin() + 7);  // Icon
    const std::string damaged = SettingsText(lines);
    WriteSettings(damaged);
    ServerSettings settings(device);
    ASSERT_FALSE(settings.Load());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(settings.Save());
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("did not load and is left as it is"), std::string::npos) << errors;
    EXPECT_EQ(ReadSettings(), damaged);
    EXPECT_FALSE(std::filesystem::exists(settings.UnloadedCopyPath()));
}

TEST_F(SettingsTest, AnAllowedSaveKeepsTheFileThatDidNotLoadBesideTheNewOne) {
    KeyValues lines = kGoodFile;
    lines.erase(lines.begin() + 7);  // Icon
    const std::string damaged = SettingsText(lines);
    WriteSettings(damaged);
    ServerSettings settings(device);
    ASSERT_FALSE(settings.Load());
    settings.AllowReplacingUnloadedFile();
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadFile(settings.UnloadedCopyPath()), damaged);
    EXPECT_FALSE(settings.LoadFailure());

    ServerSettings again(device);
    ASSERT_TRUE(again.Load());
    // What the file held is kept; the missing key has its default.
    EXPECT_EQ(again.security, 2);
    EXPECT_EQ(again.password, "s3cret-pw");
    EXPECT_EQ(again.display, 2);
    EXPECT_EQ(again.icon, 1);
}

// The sheet takes 255 characters, which in UTF-8 may be far more bytes than a line keeps: what
// the program saves it must load again.
TEST_F(SettingsTest, LongTextIsSavedSoThatItLoadsAgain) {
    ServerSettings saved(device);
    saved.SetDefaults();
    std::string name;
    for (int i = 0; i < 255; ++i) name += "\xc3\xa9";  // U+00E9, two bytes each
    saved.name = name;
    saved.viewerIP = std::string(300, '1');
    ASSERT_TRUE(saved.Save());
    ServerSettings loaded(device);
    ASSERT_TRUE(loaded.Load()) << loaded.LoadFailure().value_or("");
    EXPECT_EQ(loaded.name, name.substr(0, 254));
    EXPECT_EQ(loaded.viewerIP, std::string(255, '1'));
}

}  // namespace
}  // namespace tessmirel::test
