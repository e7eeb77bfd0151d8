// The files the program makes for itself are its user's alone whatever the umask: under umask
// 000 the settings file, its .damaged copy, the log and the autostart entry were 0666 and the
// autostart folder 0777.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "log/DebugLog.h"
#include "platform/linux/registry/XdgAutostartRegistry.h"
#include "platform/virtual/RecordingMessageBoxes.h"
#include "tests/settings/SettingsFixture.h"

namespace tessmirel::test {
namespace {

namespace fs = std::filesystem;

// The permission bits of a path, 07777 when it does not exist.
unsigned ModeOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 07777;
    return status.st_mode & 07777;
}

class FileModesTest : public SettingsTest {
  protected:
    void SetUp() override { saved_ = ::umask(0); }
    void TearDown() override { ::umask(saved_); }

  private:
    mode_t saved_ = 022;
};

TEST_F(FileModesTest, TheSettingsFileAndItsDamagedCopyArePrivate) {
    ServerSettings saved(device);
    saved.SetDefaults();
    ASSERT_TRUE(saved.Save());
    EXPECT_EQ(ModeOf(SettingsFile()), 0600u);

    // A file that does not load, saved over after all: the old one is kept beside it.
    WriteSettings("[Tessmirel]\nName =x\n");
    ::chmod(SettingsFile().c_str(), 0600);
    ServerSettings damaged(device);
    ASSERT_FALSE(damaged.Load());
    damaged.AllowReplacingUnloadedFile();
    ASSERT_TRUE(damaged.Save());
    EXPECT_EQ(ModeOf(damaged.UnloadedCopyPath()), 0600u);
    EXPECT_EQ(ModeOf(SettingsFile()), 0600u);
}

TEST_F(FileModesTest, TheLogIsPrivate) {
    platform::RecordingMessageBoxes logBoxes;
    DebugLog log(home.Path(), logBoxes);
    log.SetEnabled(true);
    log.Open();
    log.Write("# a line\n");
    log.Close();
    EXPECT_EQ(ModeOf(home.File("log.txt")), 0600u);
    EXPECT_TRUE(logBoxes.Boxes().empty());
}

TEST_F(FileModesTest, TheAutostartFolderAndEntryArePrivate) {
    platform::XdgAutostartRegistry autostart(home.File("config/autostart"));
    std::unique_ptr<platform::RegistryKey> key = autostart.OpenKey("Init");
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->SetStringValue("Launch71", kExecutable));
    EXPECT_EQ(ModeOf(home.File("config")), 0700u);
    EXPECT_EQ(ModeOf(home.File("config/autostart")), 0700u);
    EXPECT_EQ(ModeOf(home.File("config/autostart/tessmirel.desktop")), 0600u);
}

}  // namespace
}  // namespace tessmirel::test
