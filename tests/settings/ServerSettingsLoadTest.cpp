// Loading the record: conversions, the required keys, the password's two forms and the
// start-at-boot registration.
#include <gtest/gtest.h>

#include <functional>

#include "platform/linux/secrets/SodiumSecretStore.h"
#include "tests/settings/CaseName.h"
#include "tests/settings/SettingsFixture.h"

namespace tessmirel::test {
namespace {

// A file that holds every key, none of them at its default.
const KeyValues kFullFile = {
    {"Name", "Tess"},     {"Security", "None"}, {"Password", "plainpw"},  {"Encoding", "Hextile"},
    {"Frequency", "250"}, {"Display", "3"},     {"Silent", "1"},          {"Icon", "0"},
    {"Logging", "1"},     {"Autostart", "1"},   {"ViewerIP", "10.1.2.3"}, {"ViewerPort", "5500"},
    {"RepeaterId", "42"},
};

Fields FullFileFields() {
    return {3, 5, 1, "plainpw", 250, "Tess", true, 1, 0, 1, "10.1.2.3", 5500, 42};
}

// kFullFile with some values replaced; a key mapped to nullopt is left out.
KeyValues FullFileWith(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    KeyValues lines;
    for (const auto& [key, value] : kFullFile) {
        std::optional<std::string> kept = value;
        for (const auto& [changedKey, changed] : changes)
            if (changedKey == key) kept = changed;
        if (kept) lines.emplace_back(key, *kept);
    }
    return lines;
}

struct LoadCase {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    std::function<void(Fields&)> expect;  // applied to FullFileFields()
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class LoadConversions : public SettingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadConversions, GiveTheFields) {
    WriteSettings(SettingsText(FullFileWith(GetParam().changes)));
    ServerSettings settings(device);
    ASSERT_TRUE(settings.Load());
    Fields expected = FullFileFields();
    GetParam().expect(expected);
    EXPECT_EQ(FieldsOf(settings), expected);
    EXPECT_TRUE(boxes->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LoadConversions,
    ::testing::Values(
        LoadCase{"AllKeys", {}, [](Fields&) {}},
        LoadCase{"SecurityLowerCase", {{"Security", "pwd"}}, [](Fields& f) { f.security = 2; }},
        LoadCase{"SecurityUpperCase", {{"Security", "PWD"}}, [](Fields& f) { f.security = 2; }},
        LoadCase{"SecuritySpaced", {{"Security", " Pwd "}}, [](Fields& f) { f.security = 2; }},
        LoadCase{"SecurityNoneAnyCase", {{"Security", " nOnE "}}, [](Fields& f) { f.security = 1; }},
        LoadCase{"EncodingUpperCase", {{"Encoding", "HEXTILE"}}, [](Fields& f) { f.encoding = 5; }},
        LoadCase{"EncodingRaw", {{"Encoding", "raw"}}, [](Fields& f) { f.encoding = 0; }},
        LoadCase{"EncodingUnknownIsRawSecurityOwn",
                 {{"Encoding", "Zlib"}, {"Security", "Pwd"}},
                 [](Fields& f) {
                     f.encoding = 0;
                     f.security = 2;
                 }},
        LoadCase{"LoggingTwoIsOn", {{"Logging", "2"}}, [](Fields& f) { f.logging = true; }},
        LoadCase{"LoggingZeroIsOff", {{"Logging", " 0"}}, [](Fields& f) { f.logging = false; }},
        LoadCase{"DisplayTrimmed", {{"Display", " 7 "}}, [](Fields& f) { f.display = 7; }},
        LoadCase{"NumbersTrimmed",
                 {{"Frequency", "  80 "}, {"ViewerPort", " 5501"}},
                 [](Fields& f) {
                     f.frequency = 80;
                     f.viewerPort = 5501;
                 }},
        LoadCase{"ViewerIPUntrimmed",
                 {{"ViewerIP", " 10.0.0.9 "}},
                 [](Fields& f) { f.viewerIP = " 10.0.0.9 "; }},
        LoadCase{
            "NameTrimmed", {{"Name", "  Front Desk  "}}, [](Fields& f) { f.name = "Front Desk"; }},
        LoadCase{
            "PlainPasswordTrimmed", {{"Password", " pw "}}, [](Fields& f) { f.password = "pw"; }},
        LoadCase{"EmptyPassword", {{"Password", ""}}, [](Fields& f) { f.password = ""; }},
        LoadCase{"OptionalKeysMissing",
                 {{"ViewerIP", std::nullopt},
                  {"ViewerPort", std::nullopt},
                  {"RepeaterId", std::nullopt}},
                 [](Fields& f) {
                     f.viewerIP = "";
                     f.viewerPort = 0;
                     f.repeaterId = 0;
                 }}),
    test::CaseName());

TEST_F(SettingsTest, LoadTrimsCarriageReturnsButViewerIPKeepsIt) {
    WriteSettings(SettingsText(FullFileWith({{"Security", "Pwd"}}), "\r\n"));
    ServerSettings settings(device);
    ASSERT_TRUE(settings.Load());
    Fields expected = FullFileFields();
    expected.security = 2;
    expected.viewerIP = "10.1.2.3\r";
    EXPECT_EQ(FieldsOf(settings), expected);
}

TEST_F(SettingsTest, EachMissingRequiredKeyFailsTheLoadNamingTheKey) {
    for (const char* key : {"Name", "Security", "Password", "Encoding", "Frequency", "Display",
                            "Silent", "Icon", "Logging", "Autostart"}) {
        SCOPED_TRACE(key);
        WriteSettings(SettingsText(FullFileWith({{key, std::nullopt}})));
        ServerSettings settings(device);
        EXPECT_FALSE(settings.Load());
        ASSERT_TRUE(settings.LoadFailure());
        EXPECT_EQ(*settings.LoadFailure(), "the key \"" + std::string(key) + "\" is missing");
        // The other keys keep what the file gave, the missing one its default, so that the
        // options sheet shows what there is to set right.
        Fields expected = FullFileFields();
        ServerSettings defaults(device);
        defaults.SetDefaults();
        Fields defaultFields = FieldsOf(defaults);
        const std::string missing = key;
        if (missing == "Name") expected.name = defaultFields.name;
        if (missing == "Security") expected.security = defaultFields.security;
        if (missing == "Password") expected.password = defaultFields.password;
        if (missing == "Encoding") expected.encoding = defaultFields.encoding;
        if (missing == "Frequency") expected.frequency = defaultFields.frequency;
        if (missing == "Display") expected.display = defaultFields.display;
        if (missing == "Silent") expected.silent = defaultFields.silent;
        if (missing == "Icon") expected.icon = defaultFields.icon;
        if (missing == "Logging") expected.logging = defaultFields.logging;
        if (missing == "Autostart") expected.autostart = defaultFields.autostart;
        EXPECT_EQ(FieldsOf(settings), expected);
        // The registration follows only a file that loaded whole.
        EXPECT_EQ(registry->SetCount(), 0);
    }
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(SettingsTest, NoSettingsFileFailsQuietly) {
    ServerSettings settings(device);
    EXPECT_FALSE(settings.Load());
    // The first start: no failure to report, and the defaults are for start-up to install.
    EXPECT_FALSE(settings.LoadFailure());
    EXPECT_EQ(FieldsOf(settings), (Fields{0, 0, 0, "", 0, "", false, 0, 1, 0, "", 0, 0}));
    settings.SetDefaults();
    EXPECT_EQ(FieldsOf(settings), DefaultFields());
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(registry->SetCount(), 0);
}

TEST_F(SettingsTest, KeysOfOtherSectionsAreNotRead) {
    std::string text = SettingsText(kFullFile);
    text.replace(0, std::string("[Tessmirel]").size(), "[tessmirel]");
    WriteSettings(text + "[Other]\nName =x\n");
    ServerSettings settings(device);
    EXPECT_FALSE(settings.Load());
}

TEST_F(SettingsTest, SetDefaultsKeepsTheViewerAddressAndPort) {
    ServerSettings settings(device);
    Assign(settings, FullFileFields());
    settings.SetDefaults();
    Fields expected = DefaultFields();
    expected.viewerIP = "10.1.2.3";
    expected.viewerPort = 5500;
    EXPECT_EQ(FieldsOf(settings), expected);
}

struct AutostartCase {
    const char* name;
    const char* autostart;
    std::int32_t stored;
    bool keyExists;
    bool setFails;
    std::optional<std::string> launch;  // the value "Launch71" afterwards
    std::vector<std::string> boxes;
};

void PrintTo(const AutostartCase& c, std::ostream* out) { *out << c.name; }

class Autostart : public SettingsTest, public ::testing::WithParamInterface<AutostartCase> {};

TEST_P(Autostart, FollowsTheStoredSetting) {
    const AutostartCase& c = GetParam();
    auto memory = std::make_unique<platform::MemoryRegistry>();
    registry = memory.get();
    if (c.keyExists) registry->CreateKey("Init");
    registry->FailSetValue(c.setFails);
    device.registry = std::move(memory);

    WriteSettings(SettingsText(FullFileWith({{"Autostart", c.autostart}})));
    ServerSettings settings(device);
    EXPECT_TRUE(settings.Load());
    EXPECT_EQ(settings.autostart, c.stored);
    EXPECT_EQ(registry->Value("Init", "Launch71"), c.launch);
    std::vector<platform::RecordingMessageBoxes::Box> expected;
    for (const std::string& text : c.boxes)
        expected.push_back({text, "Tessmirel", platform::MessageIcon::None});
    EXPECT_EQ(boxes->Boxes(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Registration, Autostart,
    ::testing::Values(
        AutostartCase{"OnRegistersThePath", "1", 1, true, false, SettingsTest::kExecutable, {}},
        AutostartCase{"AnyNonzeroIsOn", "7", 7, true, false, SettingsTest::kExecutable, {}},
        AutostartCase{"OffStoresAnEmptyValue", "0", 0, true, false, "", {}},
        AutostartCase{"MissingKeyShowsProblem", "1", 1, false, false, std::nullopt, {"Problem"}},
        AutostartCase{"FailedSetShowsProblem2", "1", 1, true, true, std::nullopt, {"Problem2"}}),
    test::CaseName());

}  // namespace
}  // namespace tessmirel::test
