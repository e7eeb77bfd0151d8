// The start-at-boot store on Linux: the autostart directory as the key "Init", the desktop
// entry as the value "Launch71", and the settings' registration through it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/registry/DesktopEntry.h"
#include "platform/linux/registry/XdgAutostartRegistry.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/support/ExecLine.h"

namespace tessmirel::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TemporaryDirectory;

// The one argument an Exec line stands for, when it holds exactly one.
std::optional<std::string> ExecArgument(const std::string& entry) {
    std::optional<std::vector<std::string>> line = test::ExecCommandLine(entry);
    if (!line || line->size() != 1) return std::nullopt;
    return line->front();
}

TEST(DesktopEntry, ExecRunsExactlyTheStoredPath) {
    for (const char* path : {"/usr/bin/tessmirel", "/opt/my apps/tessmirel", "/tmp/a\"b`c$d\\e",
                             "/srv/100%/tessmirel", "/odd\npath/\ttab", "/caf\xc3\xa9/tessmirel"}) {
        std::string entry = DesktopEntryFor(path);
        EXPECT_EQ(ExecArgument(entry), path) << entry;
        EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
        EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
        EXPECT_EQ(entry.find("Hidden=true"), std::string::npos);
        // Every key stays on its own line.
        for (std::size_t line = 0, next; line < entry.size(); line = next + 1) {
            next = entry.find('\n', line);
            std::string text = entry.substr(line, next - line);
            EXPECT_TRUE((!text.empty() && text.front() == '[') ||
                        text.find('=') != std::string::npos)
                << text;
        }
    }
}

TEST(DesktopEntry, ExecCarriesEveryArgumentWhole) {
    const std::vector<std::string> arguments = {
        "--home", "/home/ann/my settings/", "--files", "/srv/a\"b`c$d\\e%f", "--screen",
        "x11::1", "--ui", "", "--x", "line\nbreak\ttab"};
    std::string entry = DesktopEntryFor("/opt/my apps/tessmirel", arguments);
    std::vector<std::string> expected = {"/opt/my apps/tessmirel"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(test::ExecCommandLine(entry), expected) << entry;
    // No field code (%f, %u, ...) survives for the session to expand.
    std::string exec = entry.substr(entry.find("\nExec="));
    exec = exec.substr(0, exec.find('\n', 1));
    for (std::size_t at = exec.find('%'); at != std::string::npos; at = exec.find('%', at + 2))
        EXPECT_EQ(exec[at + 1], '%') << exec;
}

TEST(DesktopEntry, BothFormsNameTheirHomeWithItsEscapesUndone) {
    for (const std::string home : {"/home/ann/.config/tessmirel/", "/tmp/odd\nhome\\x\t/"}) {
        for (const char* executable : {"/usr/bin/tessmirel", ""}) {
            const std::string entry = DesktopEntryFor(executable, {"--home", home, "--ui", "auto"});
            EXPECT_EQ(HomeKeyOf(entry), home) << entry;
        }
    }
    EXPECT_EQ(HomeKeyOf(DesktopEntryFor("/usr/bin/tessmirel", {"--ui", "auto"})), std::nullopt);
}

TEST(DesktopEntry, EmptyPathStartsNothing) {
    std::string entry = DesktopEntryFor("");
    EXPECT_EQ(ExecArgument(entry), std::nullopt);
    EXPECT_EQ(entry.find("Exec="), std::string::npos);
    EXPECT_NE(entry.find("\nHidden=true\n"), std::string::npos);
}

class AutostartRegistryTest : public ::testing::Test {
protected:
    std::string Autostart() const { return home.File("autostart"); }
    std::string EntryPath() const { return Autostart() + "/tessmirel.desktop"; }

    TemporaryDirectory home;
    XdgAutostartRegistry registry{home.File("autostart")};
};

TEST_F(AutostartRegistryTest, InitOpensWhereTheDirectoryExistsOrCanBeMade) {
    EXPECT_EQ(registry.OpenKey("Other"), nullptr);
    EXPECT_EQ(registry.OpenKey("init"), nullptr);
    EXPECT_FALSE(fs::exists(Autostart()));
    EXPECT_NE(registry.OpenKey("Init"), nullptr);
    EXPECT_TRUE(fs::is_directory(Autostart()));
    EXPECT_NE(registry.OpenKey("Init"), nullptr);
    // A configuration directory that does not exist yet either.
    XdgAutostartRegistry deeper(home.File("config/autostart"));
    EXPECT_NE(deeper.OpenKey("Init"), nullptr);
    EXPECT_TRUE(fs::is_directory(home.File("config/autostart")));
    EXPECT_EQ(XdgAutostartRegistry("").OpenKey("Init"), nullptr);
}

TEST_F(AutostartRegistryTest, InitDoesNotOpenWhereNoDirectoryCanBeMade) {
    test::WriteFile(home.File("file"), "x");
    for (const std::string& path : {home.File("file"), home.File("file/autostart")}) {
        XdgAutostartRegistry blocked(path);
        EXPECT_EQ(blocked.OpenKey("Init"), nullptr) << path;
    }
    EXPECT_EQ(ReadFile(home.File("file")), "x");
}

TEST_F(AutostartRegistryTest, Launch71WritesAndRewritesTheEntry) {
    fs::create_directory(Autostart());
    std::unique_ptr<RegistryKey> key = registry.OpenKey("Init");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetStringValue("Launch71", "/usr/local/bin/tessmirel"));
    EXPECT_EQ(ReadFile(EntryPath()), DesktopEntryFor("/usr/local/bin/tessmirel"));
    ASSERT_TRUE(key->SetStringValue("Launch71", ""));
    EXPECT_EQ(ReadFile(EntryPath()), DesktopEntryFor(""));
    EXPECT_FALSE(key->SetStringValue("Other", "x"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Autostart()), fs::directory_iterator()), 1);
}

TEST_F(AutostartRegistryTest, SetFailsWhenTheDirectoryWentAway) {
    fs::create_directory(Autostart());
    std::unique_ptr<RegistryKey> key = registry.OpenKey("Init");
    ASSERT_TRUE(key);
    fs::remove(Autostart());
    EXPECT_FALSE(key->SetStringValue("Launch71", "/usr/bin/tessmirel"));
}

// The entry belongs to one home: a trial start with another home leaves it, and only the home
// it names or the default home rewrites it. An entry that starts nothing is taken by a home
// that turns Autostart on.
TEST_F(AutostartRegistryTest, OnlyTheHomeTheEntryNamesOrTheDefaultHomeRewritesIt) {
    const std::string exe = "/usr/bin/tessmirel";
    const std::string real = "/home/ann/.config/tessmirel/";
    const std::string other = "/srv/tessmirel/";
    const std::string trial = "/tmp/t/";
    auto writer = [&](const std::string& startHome) {
        return XdgAutostartRegistry(Autostart(), {"--home", startHome, "--ui", "auto"}, real);
    };
    auto entryOf = [&](const std::string& startHome, const std::string& value) {
        return DesktopEntryFor(value, {"--home", startHome, "--ui", "auto"});
    };
    // As an earlier version wrote it: the home on the Exec line alone.
    auto olderEntryOf = [&](const std::string& startHome) {
        std::string entry = entryOf(startHome, exe);
        const std::size_t key = entry.find(std::string(kHomeKey) + "=");
        entry.erase(key, entry.find('\n', key) + 1 - key);
        return entry;
    };
    struct Case {
        const char* name;
        std::string before;  // the entry there beforehand; empty: none
        std::string home;    // this start's home
        std::string value;   // what it stores
        bool rewrites;
    };
    const std::vector<Case> cases = {
        {"no entry yet", "", trial, "", true},
        {"the entry's own home", entryOf(other, exe), other, "", true},
        {"the default home over another's", entryOf(other, exe), real, "", true},
        {"a trial home over the real one's", entryOf(real, exe), trial, "", false},
        {"a trial home turning it on over another's", entryOf(other, exe), trial, exe, false},
        {"a trial home over an entry that starts nothing", DesktopEntryFor(""), trial, "", false},
        {"a home turning on an entry that starts nothing", DesktopEntryFor(""), other, exe, true},
        {"the home an entry that starts nothing names", entryOf(other, ""), other, "", true},
        {"a trial home over another's entry that starts nothing", entryOf(other, ""), trial, "",
         false},
        {"a home turning on another's entry that starts nothing", entryOf(other, ""), trial, exe,
         true},
        {"an older entry's own home, named on its Exec line only", olderEntryOf(other), other, exe,
         true},
        {"a trial home over an older entry", olderEntryOf(other), trial, "", false},
        {"a home whose name holds quotes", entryOf("/tmp/a\"b/", exe), "/tmp/a\"b/", "", true},
        {"a home that only begins like the entry's", entryOf("/srv/tessmirel/x/", exe), other, "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Autostart());
        fs::create_directory(Autostart());
        if (!c.before.empty()) test::WriteFile(EntryPath(), c.before);
        std::unique_ptr<RegistryKey> key = writer(c.home).OpenKey("Init");
        ASSERT_TRUE(key);
        // Left alone is no failure: the settings show no "Problem2" box for it.
        EXPECT_TRUE(key->SetStringValue("Launch71", c.value));
        EXPECT_EQ(ReadFile(EntryPath()), c.rewrites ? entryOf(c.home, c.value) : c.before);
    }
}

class LinuxAutostartSettings : public test::SettingsTest {
protected:
    LinuxAutostartSettings() {
        device.registry = std::make_unique<XdgAutostartRegistry>(home.File("autostart"));
        registry = nullptr;
    }
    void LoadWithAutostart(const std::string& autostart) {
        WriteSettings(test::SettingsText({{"Name", "n"},
                                          {"Security", "None"},
                                          {"Password", ""},
                                          {"Encoding", "Raw"},
                                          {"Frequency", "100"},
                                          {"Display", "0"},
                                          {"Silent", "1"},
                                          {"Icon", "1"},
                                          {"Logging", "0"},
                                          {"Autostart", autostart}}));
        ServerSettings settings(device);
        EXPECT_TRUE(settings.Load());
    }
    std::string Entry() const { return ReadFile(home.File("autostart/tessmirel.desktop")); }
};

TEST_F(LinuxAutostartSettings, AutostartOneRunsTheExecutableAtLogin) {
    fs::create_directory(home.File("autostart"));
    LoadWithAutostart("1");
    EXPECT_EQ(ExecArgument(Entry()), kExecutable);
    EXPECT_EQ(Entry().find("Hidden=true"), std::string::npos);
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(LinuxAutostartSettings, AutostartZeroLeavesAnEntryThatStartsNothing) {
    fs::create_directory(home.File("autostart"));
    LoadWithAutostart("1");
    LoadWithAutostart("0");
    EXPECT_EQ(Entry(), DesktopEntryFor(""));
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(LinuxAutostartSettings, MissingDirectoryIsMadeWithoutABox) {
    for (const char* autostart : {"0", "1"}) {
        fs::remove_all(home.File("autostart"));
        LoadWithAutostart(autostart);
        EXPECT_TRUE(boxes->Boxes().empty()) << autostart;
        EXPECT_EQ(Entry(), autostart == std::string("1") ? DesktopEntryFor(kExecutable)
                                                         : DesktopEntryFor(""));
    }
}

TEST_F(LinuxAutostartSettings, ADirectoryThatCannotBeMadeShowsProblem) {
    test::WriteFile(home.File("autostart"), "not a directory");
    LoadWithAutostart("1");
    EXPECT_EQ(
        boxes->Boxes(),
        (std::vector<RecordingMessageBoxes::Box>{{"Problem", "Tessmirel", MessageIcon::None}}));
    EXPECT_EQ(ReadFile(home.File("autostart")), "not a directory");
}

TEST_F(LinuxAutostartSettings, AnEntryThatCannotBeWrittenShowsProblem2) {
    // Something that is not a file stands where the new entry is written.
    fs::create_directories(home.File("autostart/tessmirel.desktop.new/in-the-way"));
    LoadWithAutostart("1");
    EXPECT_EQ(
        boxes->Boxes(),
        (std::vector<RecordingMessageBoxes::Box>{{"Problem2", "Tessmirel", MessageIcon::None}}));
    EXPECT_FALSE(fs::exists(home.File("autostart/tessmirel.desktop")));
}

}  // namespace
}  // namespace tessmirel::platform
