// Where the program keeps its settings without --home: beside itself in the build tree (the
// marker the build writes there), and under the user's configuration directory once installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/system/DefaultHome.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel {
namespace {

namespace fs = std::filesystem;

struct HomeCase {
    const char* name;
    bool marker;              // the build tree's marker beside the executable
    bool configHome;          // XDG_CONFIG_HOME set
    const char* expectedHome;  // below the test's folder
};

class DefaultHomeTest : public ::testing::TestWithParam<HomeCase> {};

// A copy of the program in a bin folder of its own, with or without the marker, stores a
// password without --home; the settings file lands in the home it chose.
TEST_P(DefaultHomeTest, SettingsGoWhereTheProgramLives) {
    const HomeCase& c = GetParam();
    test::TemporaryDirectory root;
    fs::create_directories(root.File("prefix/bin"));
    fs::create_directories(root.File("user"));
    const std::string program = root.File("prefix/bin/tessmirel");
    fs::copy_file(TESSMIREL_EXECUTABLE, program);
    if (c.marker) test::WriteFile(root.File("prefix/bin/") + platform::kBuildTreeMarker, "");
    test::WriteFile(root.File("password.txt"), "abc123\n");
    std::vector<std::string> environment = {"HOME=" + root.File("user"), "DISPLAY="};
    environment.push_back(c.configHome ? "XDG_CONFIG_HOME=" + root.File("config")
                                       : std::string("XDG_CONFIG_HOME="));
    test::ChildProcess setter({program, "--set-password", "--screen", "virtual", "--input", "virtual"},
                              environment, root.File("output.txt"), root.File("password.txt"));
    ASSERT_TRUE(setter.Started());
    EXPECT_EQ(setter.Wait(20000), 0) << test::ReadFile(root.File("output.txt"));
    const std::string home = root.File(c.expectedHome);
    EXPECT_TRUE(fs::exists(home + "/Tessmirel.ini")) << test::ReadFile(root.File("output.txt"));
    EXPECT_FALSE(fs::exists(root.File(c.marker ? "user/.config/tessmirel/Tessmirel.ini"
                                               : "prefix/bin/Tessmirel.ini")));
    if (!c.marker) {
        struct stat folder {};
        ASSERT_EQ(stat(home.c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DefaultHomeTest,
    ::testing::Values(HomeCase{"BuildTree", true, true, "prefix/bin"},
                      HomeCase{"InstalledWithConfigHome", false, true, "config/tessmirel"},
                      HomeCase{"InstalledWithHomeOnly", false, false, "user/.config/tessmirel"}),
    [](const ::testing::TestParamInfo<HomeCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tessmirel
