// Saving the record: the file's lines, and a save that cannot be written leaving the previous
// file in place.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "tests/settings/SettingsFixture.h"

namespace tessmirel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> DirectoryNames(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SettingsTest, DefaultsSaveAsTheFourteenLinesAndReadBack) {
    ServerSettings saved(device);
    saved.SetDefaults();
    ASSERT_TRUE(saved.Save());
    EXPECT_EQ(SettingsLines(), (std::vector<std::string>{
                                   "[Tessmirel]", "RepeaterId =0", "ViewerPort =0",
                                   "ViewerIP =", "Encoding =Hextile", "Security =None",
                                   "Autostart =0", "Icon =1", "Silent =0", "Logging =0",
                                   "Frequency =100", "Display =0", "Password =", "Name =Kelvara"}));
    EXPECT_EQ(ReadSettings().back(), '\n');

    ServerSettings loaded(device);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(FieldsOf(loaded), DefaultFields());
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(SettingsTest, SaveWritesEachFieldAsTheFileHoldsIt) {
    ServerSettings saved(device);
    Assign(saved, {-2, 3, 7, "", 0, "Desk", true, 4, 0, 9, " 192.168.1.9", -1, -5});
    ASSERT_TRUE(saved.Save());
    EXPECT_EQ(SettingsLines(),
              (std::vector<std::string>{
                  "[Tessmirel]", "RepeaterId =-5", "ViewerPort =-1", "ViewerIP = 192.168.1.9",
                  "Encoding =Raw", "Security =None", "Autostart =9", "Icon =0", "Silent =4",
                  "Logging =1", "Frequency =0", "Display =-2", "Password =", "Name =Desk"}));
}

TEST_F(SettingsTest, ChangedFieldsRoundTrip) {
    Fields changed{12, 0, 2, "s3cr3t", 40, "Front Desk", true, 1, 0, 1, "10.9.8.7", 5500, 77};
    ServerSettings saved(device);
    Assign(saved, changed);
    ASSERT_TRUE(saved.Save());
    ServerSettings loaded(device);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(FieldsOf(loaded), changed);
}

TEST_F(SettingsTest, LoggingTwoIsSavedAsOne) {
    WriteSettings(SettingsText({{"Name", "n"},
                                {"Security", "None"},
                                {"Password", ""},
                                {"Encoding", "Raw"},
                                {"Frequency", "1"},
                                {"Display", "0"},
                                {"Silent", "0"},
                                {"Icon", "1"},
                                {"Logging", "2"},
                                {"Autostart", "0"}}));
    ServerSettings settings(device);
    ASSERT_TRUE(settings.Load());
    ASSERT_TRUE(settings.Save());
    std::vector<std::string> lines = SettingsLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Logging =1"), lines.end());
}

TEST_F(SettingsTest, SaveIntoADirectoryThatCannotExistFails) {
    // The home "directory" is a regular file, so nothing can be created in it, even by root.
    WriteFile(home.File("plain"), "x");
    device.homeDirectory = home.File("plain") + "/";
    ServerSettings settings(device);
    settings.SetDefaults();
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(boxes->Boxes(),
              (std::vector<platform::RecordingMessageBoxes::Box>{
                  {"Could not save settings", "Tessmirel", platform::MessageIcon::None}}));
}

// Files may grow to a few bytes only while it lives: the next write runs out of room the way it
// does on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(SettingsTest, SaveThatRunsOutOfRoomKeepsThePreviousFile) {
    const std::string previous = SettingsText({{"Name", "previous"}});
    WriteSettings(previous);
    ServerSettings settings(device);
    settings.SetDefaults();
    bool saved = true;
    {
        FileSizeLimit limit(16);
        saved = settings.Save();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadSettings(), previous);
    EXPECT_EQ(boxes->Count("Could not save settings"), 1);
    // The unfinished file is gone.
    EXPECT_EQ(DirectoryNames(home.Path()), std::vector<std::string>{"Tessmirel.ini"});
}

TEST_F(SettingsTest, SaveThatCannotReplaceTheFileLeavesNothingBehind) {
    // A directory in the settings file's place cannot be renamed over.
    fs::create_directory(SettingsFile());
    WriteFile(SettingsFile() + "/inside", "kept");
    ServerSettings settings(device);
    settings.SetDefaults();
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(ReadFile(SettingsFile() + "/inside"), "kept");
    EXPECT_EQ(DirectoryNames(home.Path()), std::vector<std::string>{"Tessmirel.ini"});
    EXPECT_EQ(boxes->Count("Could not save settings"), 1);
}

TEST_F(SettingsTest, SaveKeepsTheFilesPermissions) {
    WriteSettings("[Tessmirel]\n");
    fs::permissions(SettingsFile(), fs::perms::owner_read | fs::perms::owner_write);
    ServerSettings settings(device);
    settings.SetDefaults();
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(fs::status(SettingsFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsTest, SaveThroughASymbolicLinkUpdatesTheLinkedFile) {
    fs::create_directory(home.File("real"));
    WriteFile(home.File("real/settings.ini"), "[Tessmirel]\n");
    fs::create_symlink(home.File("real/settings.ini"), SettingsFile());
    ServerSettings settings(device);
    settings.SetDefaults();
    settings.name = "Linked";
    ASSERT_TRUE(settings.Save());
    EXPECT_TRUE(fs::is_symlink(SettingsFile()));
    EXPECT_NE(ReadFile(home.File("real/settings.ini")).find("Name =Linked\n"), std::string::npos);
    EXPECT_EQ(DirectoryNames(home.File("real")), std::vector<std::string>{"settings.ini"});
}

}  // namespace
}  // namespace tessmirel::test
