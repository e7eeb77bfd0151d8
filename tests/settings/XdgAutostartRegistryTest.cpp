// The start-at-boot store on Linux: the autostart directory as the key "Init", the desktop
// entry as the value "Launch71", and the settings' registration through it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/registry/DesktopEntry.h"
#include "platform/linux/registry/XdgAutostartRegistry.h"
#include "tests/settings/SettingsFixture.h"

namespace tessmirel::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TemporaryDirectory;

// The argument an Exec line stands for: the string escapes undone, then the one quoted argument.
std::optional<std::string> ExecArgument(const std::string& entry) {
    std::size_t start = entry.find("\nExec=");
    if (start == std::string::npos) return std::nullopt;
    start += 6;
    std::string raw = entry.substr(start, entry.find('\n', start) - start);
    std::string unescaped;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            unescaped += raw[i];
            continue;
        }
        switch (raw[++i]) {
            case 'n':
                unescaped += '\n';
                break;
            case 't':
                unescaped += '\t';
                break;
            case 'r':
                unescaped += '\r';
                break;
            case 's':
                unescaped += ' ';
                break;
            case '\\':
                unescaped += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"')
        return std::nullopt;
    std::string argument;
    for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (c == '\\') {
            char next = unescaped[++i];
            if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
            argument += next;
        } else if (c == '%') {
            if (unescaped[++i] != '%') return std::nullopt;
            argument += '%';
        } else if (c == '"') {
            return std::nullopt;  // an unescaped quote would end the argument early
        } else {
            argument += c;
        }
    }
    return argument;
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

TEST_F(AutostartRegistryTest, InitOpensOnlyWhenTheDirectoryExists) {
    EXPECT_EQ(registry.OpenKey("Init"), nullptr);
    EXPECT_FALSE(fs::exists(Autostart()));
    fs::create_directory(Autostart());
    EXPECT_NE(registry.OpenKey("Init"), nullptr);
    EXPECT_EQ(registry.OpenKey("Other"), nullptr);
    EXPECT_EQ(registry.OpenKey("init"), nullptr);
    EXPECT_EQ(XdgAutostartRegistry("").OpenKey("Init"), nullptr);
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

TEST_F(LinuxAutostartSettings, MissingDirectoryShowsProblemAndCreatesNothing) {
    LoadWithAutostart("1");
    EXPECT_EQ(
        boxes->Boxes(),
        (std::vector<RecordingMessageBoxes::Box>{{"Problem", "Tessmirel", MessageIcon::None}}));
    EXPECT_FALSE(fs::exists(home.File("autostart")));
}

}  // namespace
}  // namespace tessmirel::platform
