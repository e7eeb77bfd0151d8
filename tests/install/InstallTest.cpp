// `cmake --install` into a staging prefix holds the program and what goes with it; the manual
// page renders, and both units pass systemd-analyze verify where systemd-analyze can run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel {
namespace {

namespace fs = std::filesystem;

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The first of `names` on the usual paths; empty when none is there.
std::string FindTool(const std::string& name) {
    for (const char* directory : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"})
        if (Executable(directory + name)) return directory + name;
    return {};
}

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stage = new test::TemporaryDirectory;
        test::ChildProcess install(
            {TESSMIREL_CMAKE, "--install", TESSMIREL_BUILD_DIR, "--prefix", Prefix()}, {},
            stage->File("install.txt"));
        installStatus = install.Wait(60000);
    }
    static void TearDownTestSuite() {
        delete stage;
        stage = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(installStatus, 0) << test::ReadFile(stage->File("install.txt"));
    }

    static std::string Prefix() { return stage->File("usr"); }
    static std::string Installed(const std::string& path) { return Prefix() + "/" + path; }

    // Runs a tool with its output in a file; its exit status and what it printed.
    static int Run(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, std::string& output) {
        const std::string file = stage->File("run.txt");
        test::ChildProcess tool(arguments, environment, file);
        const int status = tool.Wait(60000);
        output = test::ReadFile(file);
        return status;
    }

    static inline test::TemporaryDirectory* stage = nullptr;
    static inline int installStatus = -1;
};

TEST_F(InstallTest, HoldsTheProgramItsPageItsEntryItsIconsAndItsUnits) {
    EXPECT_TRUE(Executable(Installed("bin/tessmirel")));
    for (const char* path :
         {"share/man/man1/tessmirel.1", "share/applications/tessmirel.desktop",
          "share/icons/hicolor/16x16/apps/tessmirel.png", "share/icons/hicolor/32x32/apps/tessmirel.png",
          "share/icons/hicolor/128x128/apps/tessmirel.png", "lib/systemd/system/tessmirel.service",
          "lib/systemd/user/tessmirel.service", "lib/sysusers.d/tessmirel.conf",
          "lib/tmpfiles.d/tessmirel.conf", "lib/udev/rules.d/60-tessmirel-uinput.rules"})
        EXPECT_TRUE(fs::is_regular_file(Installed(path))) << path;
    // Not the build tree: the installed copy keeps its settings under the user's folder.
    EXPECT_FALSE(fs::exists(Installed("bin/tessmirel-build-tree")));
    // The icons are PNG files.
    std::string icon = test::ReadFile(Installed("share/icons/hicolor/32x32/apps/tessmirel.png"));
    EXPECT_EQ(icon.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Both units start the installed program.
    for (const char* unit : {"lib/systemd/system/tessmirel.service", "lib/systemd/user/tessmirel.service"})
        EXPECT_NE(test::ReadFile(Installed(unit)).find("\nExecStart=" + Installed("bin/tessmirel") + " "),
                  std::string::npos)
            << unit;
    std::string output;
    EXPECT_EQ(Run({Installed("bin/tessmirel"), "--version"}, {}, output), 0) << output;
    EXPECT_EQ(output, "tessmirel 1.4.1.0\n");
}

TEST_F(InstallTest, ManualPageRenders) {
    const std::string man = FindTool("man");
    if (man.empty()) GTEST_SKIP() << "man is not installed (package man-db)";
    std::string output;
    ASSERT_EQ(Run({man, "--warnings", "-l", Installed("share/man/man1/tessmirel.1")},
                  {"MANPAGER=cat", "MANWIDTH=80", "LC_ALL=C.UTF-8"}, output),
              0)
        << output;
    for (const char* section : {"NAME", "SYNOPSIS", "OPTIONS", "FILES", "SETTINGS", "EXIT STATUS",
                                "SECURITY", "EXAMPLES", "--set-password", "RFB 003.006"})
        EXPECT_NE(output.find(section), std::string::npos) << section;
    EXPECT_EQ(output.find("warning"), std::string::npos) << output;
}

TEST_F(InstallTest, UnitsPassSystemdAnalyzeVerify) {
    const std::string analyze = FindTool("systemd-analyze");
    if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
    // The units' Documentation= names the manual page, which verify looks up through man.
    const std::string manPath = "MANPATH=" + Installed("share/man");
    std::string output;
    const int system =
        Run({analyze, "verify", Installed("lib/systemd/system/tessmirel.service")}, {manPath}, output);
    // Without a system manager's unit directories (a bare container) verify cannot load even
    // the targets the unit refers to; that says nothing about the unit.
    if (system != 0 && output.find("Unit sysinit.target not found") != std::string::npos)
        GTEST_SKIP() << "systemd-analyze cannot run here: " << output;
    EXPECT_EQ(system, 0) << output;
    EXPECT_EQ(output, "");
    test::TemporaryDirectory runtime;
    chmod(runtime.Path().c_str(), 0700);
    const int user = Run({analyze, "--user", "verify", Installed("lib/systemd/user/tessmirel.service")},
                         {manPath, "XDG_RUNTIME_DIR=" + runtime.Path()}, output);
    EXPECT_EQ(user, 0) << output;
    EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace tessmirel
