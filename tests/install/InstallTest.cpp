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
         {"share/man/man1/tessmirel.1.gz", "share/applications/tessmirel.desktop",
          "share/doc/tessmirel/copyright", "share/doc/tessmirel/changelog.gz",
          "share/doc/tessmirel-panel/copyright", "lib/tessmirel/tessmirel-panel.so",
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
    // The installed program finds the installed panel (bin/../lib/tessmirel): asked for it
    // without a display, it names the display, not a missing panel.
    EXPECT_EQ(Run({Installed("bin/tessmirel"), "--home", stage->Path(), "--screen", "virtual",
                   "--input", "virtual", "--ui", "qt"},
                  {"DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY="}, output),
              2);
    EXPECT_NE(output.find("--ui qt: no display opens"), std::string::npos) << output;
}

TEST_F(InstallTest, ManualPageRenders) {
    const std::string man = FindTool("man");
    if (man.empty()) GTEST_SKIP() << "man is not installed (package man-db)";
    std::string output;
    ASSERT_EQ(Run({man, "--warnings", "-l", Installed("share/man/man1/tessmirel.1.gz")},
                  {"MANPAGER=cat", "MANWIDTH=80", "LC_ALL=C.UTF-8"}, output),
              0)
        << output;
    for (const char* section : {"NAME", "SYNOPSIS", "OPTIONS", "FILES", "SETTINGS", "EXIT STATUS",
                                "SECURITY", "EXAMPLES", "ENVIRONMENT", "XDG_CONFIG_HOME",
                                "--set-password", "RFB 003.006"})
        EXPECT_NE(output.find(section), std::string::npos) << section;
    EXPECT_EQ(output.find("warning"), std::string::npos) << output;
    // Every flag that --help lists is in the page.
    std::string usage;
    ASSERT_EQ(Run({Installed("bin/tessmirel"), "--help"}, {}, usage), 0);
    int flags = 0;
    for (std::size_t at = usage.find("\n  --"); at != std::string::npos;
         at = usage.find("\n  --", at + 1)) {
        const std::size_t start = at + 3;
        const std::string flag = usage.substr(start, usage.find_first_of(" \n", start) - start);
        ++flags;
        EXPECT_NE(output.find(flag), std::string::npos) << flag << " is not in the manual page";
    }
    EXPECT_GE(flags, 10) << usage;
}

TEST_F(InstallTest, UnitsPassSystemdAnalyzeVerify) {
    const std::string analyze = FindTool("systemd-analyze");
    if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
    // The units' Documentation= names the manual page, which verify would look up through man:
    // whether man is installed says nothing about the unit (ManualPageRenders checks the page).
    const std::string manPath = "MANPATH=" + Installed("share/man");
    std::string output;
    const int system = Run({analyze, "verify", "--man=no",
                            Installed("lib/systemd/system/tessmirel.service")},
                           {manPath}, output);
    // Without a system manager's unit directories (a bare container) verify cannot load even
    // the targets the unit refers to; that says nothing about the unit.
    if (system != 0 && output.find("Unit sysinit.target not found") != std::string::npos)
        GTEST_SKIP() << "systemd-analyze cannot run here: " << output;
    EXPECT_EQ(system, 0) << output;
    EXPECT_EQ(output, "");
    test::TemporaryDirectory runtime;
    chmod(runtime.Path().c_str(), 0700);
    const int user = Run({analyze, "--user", "verify", "--man=no",
                          Installed("lib/systemd/user/tessmirel.service")},
                         {manPath, "XDG_RUNTIME_DIR=" + runtime.Path()}, output);
    EXPECT_EQ(user, 0) << output;
    EXPECT_EQ(output, "");
}

// The Debian packages cpack makes from this build tree, whatever its prefix: the core without
// Qt, the panel depending on it and on Qt, both under /usr, lintian-clean where lintian runs.
class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stage = new test::TemporaryDirectory;
        test::ChildProcess cpack({TESSMIREL_CPACK, "-G", "DEB", "--config",
                                  std::string(TESSMIREL_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                                  stage->File("packages")},
                                 {}, stage->File("cpack.txt"));
        cpackStatus = cpack.Wait(240000);
    }
    static void TearDownTestSuite() {
        delete stage;
        stage = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(cpackStatus, 0) << test::ReadFile(stage->File("cpack.txt"));
        if (FindTool("dpkg-deb").empty()) GTEST_SKIP() << "dpkg-deb is not installed";
    }
    static std::string Package(const std::string& name) {
        return stage->File("packages/" + name + "_1.4.1.0_" + Architecture() + ".deb");
    }
    static std::string Architecture() {
        std::string output;
        Run({FindTool("dpkg"), "--print-architecture"}, output);
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }
    static int Run(const std::vector<std::string>& arguments, std::string& output) {
        const std::string file = stage->File("run.txt");
        test::ChildProcess tool(arguments, {}, file);
        const int status = tool.Wait(120000);
        output = test::ReadFile(file);
        return status;
    }
    static std::string Field(const std::string& package, const std::string& field) {
        std::string output;
        EXPECT_EQ(Run({FindTool("dpkg-deb"), "-f", Package(package), field}, output), 0) << output;
        return output;
    }

    static inline test::TemporaryDirectory* stage = nullptr;
    static inline int cpackStatus = -1;
};

TEST_F(PackageTest, TheCoreWithoutQtThePanelBesideItBothUnderUsrWithRemovalScripts) {
    const std::string core = Field("tessmirel", "Depends");
    EXPECT_NE(core.find("libsodium"), std::string::npos) << core;
    EXPECT_EQ(core.find("qt"), std::string::npos) << core;
    EXPECT_NE(Field("tessmirel", "Suggests").find("novnc"), std::string::npos);
    EXPECT_EQ(Field("tessmirel", "Maintainer").find("@localhost"), std::string::npos);
    const std::string panel = Field("tessmirel-panel", "Depends");
    EXPECT_NE(panel.find("tessmirel (= 1.4.1.0)"), std::string::npos) << panel;
    EXPECT_NE(panel.find("libqt6widgets6"), std::string::npos) << panel;

    // Every file is under /usr, whatever prefix the build tree has.
    for (const char* package : {"tessmirel", "tessmirel-panel"}) {
        SCOPED_TRACE(package);
        std::string names;
        ASSERT_EQ(Run({"/bin/sh", "-c",
                       FindTool("dpkg-deb") + " --fsys-tarfile '" + Package(package) + "' | tar -t"},
                      names),
                  0);
        for (std::size_t line = 0, next; line < names.size(); line = next + 1) {
            next = names.find('\n', line);
            const std::string name = names.substr(line, next - line);
            EXPECT_TRUE(name == "./" || name.rfind("./usr/", 0) == 0) << name;
            EXPECT_EQ(name.find("/usr/local"), std::string::npos) << name;
        }
    }
    // The units start the program where the package puts it, not under the build's prefix.
    for (const char* unit : {"system", "user"}) {
        std::string text;
        ASSERT_EQ(Run({"/bin/sh", "-c",
                       FindTool("dpkg-deb") + " --fsys-tarfile '" + Package("tessmirel") +
                           "' | tar -xO ./usr/lib/systemd/" + unit + "/tessmirel.service"},
                      text),
                  0);
        EXPECT_NE(text.find("\nExecStart=/usr/bin/tessmirel "), std::string::npos) << text;
    }
    std::string scripts;
    ASSERT_EQ(Run({FindTool("dpkg-deb"), "-I", Package("tessmirel")}, scripts), 0);
    for (const char* script : {"postinst", "prerm", "postrm"})
        EXPECT_NE(scripts.find(script), std::string::npos) << scripts;
    const std::string extract = stage->File("control");
    ASSERT_EQ(Run({FindTool("dpkg-deb"), "-e", Package("tessmirel"), extract}, scripts), 0);
    EXPECT_NE(test::ReadFile(extract + "/prerm").find("stop tessmirel.service"), std::string::npos);
    EXPECT_NE(test::ReadFile(extract + "/prerm").find("disable tessmirel.service"), std::string::npos);
    EXPECT_NE(test::ReadFile(extract + "/postrm").find("purge tessmirel.service"), std::string::npos);
}

TEST_F(PackageTest, LintianFindsNoError) {
    const std::string lintian = FindTool("lintian");
    if (lintian.empty()) GTEST_SKIP() << "lintian is not installed";
    for (const char* package : {"tessmirel", "tessmirel-panel"}) {
        std::string output;
        Run({lintian, Package(package)}, output);
        EXPECT_EQ(output.find("E: "), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace tessmirel
