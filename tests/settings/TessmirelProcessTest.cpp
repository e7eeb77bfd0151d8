// The program itself: it serves what the settings file says, keeps the password out of its log
// and its messages, stores a new one protected with --set-password, and leaves the settings file
// alone when it is ended from outside.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "tests/support/ChildProcess.h"
#include "tests/support/ExecLine.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"

extern "C" void rfbClientEncryptBytes(unsigned char* bytes, char* passwd);

namespace tessmirel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kBoundMilliseconds = 20000;

class TessmirelProcess : public ::testing::Test {
protected:
    void SetUp() override {
        port = FreePort();
        ASSERT_GT(port, 5900);
    }

    std::string SettingsFile() const { return home.File("Tessmirel.ini"); }
    std::string ErrorsFile() const { return outside.File("stderr.txt"); }

    void WriteSettings(const std::string& security, const std::string& password,
                       const std::string& autostart = "0") const {
        WriteFile(SettingsFile(),
                  "[Tessmirel]\n"
                  "Name =EndToEnd\n"
                  "Security =" +
                      security +
                      "\n"
                      "Password =" +
                      password +
                      "\n"
                      "Encoding =Raw\n"
                      "Frequency =50\n"
                      "Display =" +
                      std::to_string(port - 5900) +
                      "\n"
                      "Silent =1\n"
                      "Icon =0\n"
                      "Logging =1\n"
                      "Autostart =" +
                      autostart + "\n");
    }

    // The program with this test's home, reading `input` and writing its errors to ErrorsFile().
    std::unique_ptr<ChildProcess> Run(std::vector<std::string> extra,
                                      const std::string& input = "/dev/null") const {
        std::vector<std::string> arguments = {TESSMIREL_EXECUTABLE, "--home",  home.Path(),
                                              "--screen",           "virtual", "--input",
                                              "virtual",            "--ui",    "headless"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunExactly(arguments, input);
    }

    std::unique_ptr<ChildProcess> RunExactly(const std::vector<std::string>& arguments,
                                             const std::string& input = "/dev/null") const {
        // The key file and the autostart entry go to this test's folder, not the user's.
        std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + outside.File("config"), "DISPLAY="};
        return std::make_unique<ChildProcess>(arguments, environment, ErrorsFile(), input);
    }

    // Connects as a 3.3 viewer and answers the password challenge; the security result.
    std::optional<std::uint32_t> Authenticate(const std::string& password) const {
        RfbTestClient viewer;
        if (!viewer.Connect(port, kBoundMilliseconds)) return std::nullopt;
        std::vector<std::uint8_t> version = viewer.Read(12);
        EXPECT_EQ(std::string(version.begin(), version.end()), "RFB 003.006\n");
        viewer.Send(std::string("RFB 003.003\n"));
        EXPECT_EQ(viewer.ReadU32(), 2u);  // password authentication is offered
        std::vector<std::uint8_t> challenge = viewer.Read(16);
        if (challenge.size() != 16) return std::nullopt;
        std::string key = password;
        rfbClientEncryptBytes(challenge.data(), key.data());
        viewer.Send(challenge);
        return viewer.ReadU32();
    }

    void StopAndExpectCleanExit(ChildProcess& server) const {
        server.Signal(SIGTERM);
        EXPECT_EQ(server.Wait(kBoundMilliseconds), 0);
    }

    TemporaryDirectory home;
    TemporaryDirectory outside;
    std::uint16_t port = 0;
};

std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(TessmirelProcess, ServesTheStoredSettingsAndKeepsThePasswordOutOfTheLog) {
    const std::string password = "Zq7-plain-Kw";
    WriteSettings("Pwd", password);
    const std::string settings = ReadFile(SettingsFile());
    fs::create_directories(outside.File("config/autostart"));

    std::unique_ptr<ChildProcess> server = Run({});
    ASSERT_TRUE(server->Started());
    EXPECT_EQ(Authenticate(password), 0u);
    StopAndExpectCleanExit(*server);

    EXPECT_EQ(ReadFile(SettingsFile()), settings);
    EXPECT_EQ(Names(home.Path()), (std::vector<std::string>{"Tessmirel.ini", "log.txt"}));
    std::string log = ReadFile(home.File("log.txt"));
    EXPECT_EQ(log.rfind("# Tessmirel Server v1.4.1.0", 0), 0u) << log;
    EXPECT_EQ(log.find(password), std::string::npos) << log;
    std::string errors = ReadFile(ErrorsFile());
    EXPECT_EQ(errors.find(password), std::string::npos) << errors;
    // Autostart 0 leaves an entry that starts nothing.
    EXPECT_NE(ReadFile(outside.File("config/autostart/tessmirel.desktop")).find("Hidden=true"),
              std::string::npos);
}

TEST_F(TessmirelProcess, SetPasswordStoresItProtectedForTheNextStart) {
    const std::string password = "N3w-Secret-9";
    WriteSettings("Pwd", "");
    WriteFile(outside.File("input.txt"), password + "\n");

    std::unique_ptr<ChildProcess> setter = Run({"--set-password"}, outside.File("input.txt"));
    ASSERT_TRUE(setter->Started());
    ASSERT_EQ(setter->Wait(kBoundMilliseconds), 0) << ReadFile(ErrorsFile());
    std::string stored = ReadFile(SettingsFile());
    EXPECT_NE(stored.find("\nPassword =tsm1:"), std::string::npos) << stored;
    EXPECT_EQ(stored.find(password), std::string::npos);
    EXPECT_EQ(ReadFile(ErrorsFile()).find(password), std::string::npos);
    struct stat key {};
    ASSERT_EQ(stat(outside.File("config/tessmirel/secret.key").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);

    std::unique_ptr<ChildProcess> server = Run({});
    ASSERT_TRUE(server->Started());
    EXPECT_EQ(Authenticate(password), 0u);
    StopAndExpectCleanExit(*server);
    EXPECT_EQ(ReadFile(SettingsFile()), stored);
    EXPECT_EQ(ReadFile(home.File("log.txt")).find(password), std::string::npos);
    EXPECT_EQ(ReadFile(ErrorsFile()).find(password), std::string::npos);
}

// A new user's first start: no autostart folder yet. The program asks nothing, serves, and
// writes an entry whose command line starts the same program on the same home, even when this
// one was given its home as a path relative to where it was started.
TEST_F(TessmirelProcess, FirstStartAsksNothingAndTheAutostartEntryStartsTheSameHome) {
    WriteSettings("None", "", "1");
    ASSERT_FALSE(fs::exists(outside.File("config")));
    const std::string relativeHome = fs::relative(home.Path()).string();
    ASSERT_FALSE(relativeHome.empty());
    ASSERT_NE(relativeHome.front(), '/');

    std::unique_ptr<ChildProcess> server =
        RunExactly({TESSMIREL_EXECUTABLE, "--home", relativeHome, "--screen", "virtual", "--input",
                    "virtual", "--ui", "headless"});
    ASSERT_TRUE(server->Started());
    ASSERT_TRUE(WaitUntil([&] { return IsListening(port) || !server->Running(); }, kBoundMilliseconds));
    EXPECT_TRUE(server->Running()) << ReadFile(ErrorsFile());
    StopAndExpectCleanExit(*server);
    std::string errors = ReadFile(ErrorsFile());
    EXPECT_EQ(errors.find("Problem"), std::string::npos) << errors;

    const std::string entry = ReadFile(outside.File("config/autostart/tessmirel.desktop"));
    std::optional<std::vector<std::string>> command = ExecCommandLine(entry);
    ASSERT_TRUE(command) << entry;
    ASSERT_FALSE(command->empty());
    EXPECT_EQ(fs::canonical(command->front()), fs::canonical(TESSMIREL_EXECUTABLE));
    auto homeFlag = std::find(command->begin(), command->end(), "--home");
    ASSERT_NE(homeFlag, command->end());
    ASSERT_NE(homeFlag + 1, command->end());
    EXPECT_EQ(fs::canonical(*(homeFlag + 1)), fs::canonical(home.Path()));

    // The entry's command, from another working directory, serves this home's settings (its
    // port) and writes this home's log.
    fs::remove(home.File("log.txt"));
    std::vector<std::string> fromRoot = {"/bin/sh", "-c", "cd / && exec \"$0\" \"$@\""};
    fromRoot.insert(fromRoot.end(), command->begin(), command->end());
    std::unique_ptr<ChildProcess> again = RunExactly(fromRoot);
    ASSERT_TRUE(WaitUntil([&] { return IsListening(port) || !again->Running(); }, kBoundMilliseconds));
    EXPECT_TRUE(again->Running()) << ReadFile(ErrorsFile());
    StopAndExpectCleanExit(*again);
    EXPECT_EQ(ReadFile(home.File("log.txt")).rfind("# Tessmirel Server v", 0), 0u);
}

std::string Noise(std::size_t size) {
    std::string noise;
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        noise.push_back(static_cast<char>(state));
    }
    return noise;
}

// A settings file that is there but does not load is never served with the defaults' Security
// None: headless, the program names the file and the reason and ends with 1, leaving the file
// as it was.
TEST_F(TessmirelProcess, SettingsThatDoNotLoadAreNotServed) {
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* reason;
        bool logged;  // the file's Logging =1 was read, so the log holds the reason too
    };
    const Case cases[] = {
        {"DamagedStoredPassword",
         [&] { WriteSettings("Pwd", "tsm1:" + std::string(60, 'A')); },
         "the stored password does not open", true},
        {"MissingKey",
         [&] {
             WriteSettings("Pwd", "plain-pw");
             std::string text = ReadFile(SettingsFile());
             text.erase(text.find("Icon =0\n"), 8);
             WriteFile(SettingsFile(), text);
         },
         "the key \"Icon\" is missing", true},
        {"NoiseFile", [&] { WriteFile(SettingsFile(), Noise(1 << 20)); }, "it is larger than 64 KiB",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        const std::string before = ReadFile(SettingsFile());
        std::unique_ptr<ChildProcess> server = Run({});
        ASSERT_TRUE(server->Started());
        EXPECT_EQ(server->Wait(kBoundMilliseconds), 1);
        EXPECT_FALSE(IsListening(port));
        std::string errors = ReadFile(ErrorsFile());
        EXPECT_NE(errors.find("The settings file " + SettingsFile() + " does not load: " + c.reason),
                  std::string::npos)
            << errors;
        EXPECT_EQ(errors.find("plain-pw"), std::string::npos);
        EXPECT_EQ(ReadFile(SettingsFile()), before);
        EXPECT_FALSE(fs::exists(SettingsFile() + ".damaged"));
        const std::string log = ReadFile(home.File("log.txt"));
        EXPECT_EQ(log.find(c.reason) != std::string::npos, c.logged) << log;
        fs::remove(home.File("log.txt"));
    }
}

TEST_F(TessmirelProcess, AnOpenServerSaysSoAndItsLogHoldsTheVersionLineWhileItRuns) {
    WriteSettings("None", "");
    std::unique_ptr<ChildProcess> server = Run({});
    ASSERT_TRUE(server->Started());
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(home.File("log.txt")).find("# Tessmirel Server v1.4.1.0\n") == 0; },
        kBoundMilliseconds));
    EXPECT_TRUE(server->Running());
    std::string errors = ReadFile(ErrorsFile());
    // No --files: the home directory of the user the program runs as.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string root = user->pw_dir;
    EXPECT_NE(errors.find("files: " + root + " "), std::string::npos) << errors;
    EXPECT_NE(errors.find("warning: Security is None: anyone who can reach TCP port " +
                          std::to_string(port) + " sees and drives this screen, and reads and "
                          "writes every file under " + root),
              std::string::npos)
        << errors;
    StopAndExpectCleanExit(*server);
}

TEST_F(TessmirelProcess, AServerWithAPasswordGivesNoWarning) {
    WriteSettings("Pwd", "plain-pw");
    std::unique_ptr<ChildProcess> server = Run({"--files", "/"});
    ASSERT_TRUE(server->Started());
    EXPECT_TRUE(WaitUntil([&] { return IsListening(port); }, kBoundMilliseconds));
    StopAndExpectCleanExit(*server);
    std::string errors = ReadFile(ErrorsFile());
    EXPECT_NE(errors.find("files: / "), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Security is None"), std::string::npos) << errors;
}

// A home directory that is not there (a typo) would otherwise pass for a first start and serve
// the defaults, which ask for no password.
// While an instance serves the home, a new password would be written over at its Quit: the
// setter refuses and changes nothing.
TEST_F(TessmirelProcess, SetPasswordRefusesWhileAnInstanceRunsWithTheHome) {
    WriteSettings("Pwd", "plain-pw");
    const std::string before = ReadFile(SettingsFile());
    std::unique_ptr<ChildProcess> server = Run({});
    ASSERT_TRUE(server->Started());
    ASSERT_TRUE(WaitUntil([&] { return IsListening(port); }, kBoundMilliseconds));
    WriteFile(outside.File("input.txt"), "An0ther-pw\n");
    std::unique_ptr<ChildProcess> setter = Run({"--set-password"}, outside.File("input.txt"));
    ASSERT_TRUE(setter->Started());
    EXPECT_EQ(setter->Wait(kBoundMilliseconds), 1);
    EXPECT_EQ(ReadFile(SettingsFile()), before);
    EXPECT_NE(ReadFile(ErrorsFile()).find("an instance is running with the home"), std::string::npos)
        << ReadFile(ErrorsFile());
    StopAndExpectCleanExit(*server);
}

TEST_F(TessmirelProcess, AHomeThatIsNotADirectoryEndsWithTwo) {
    for (const std::string& missing : {home.File("no-such-folder"), home.File("Tessmirel.ini")}) {
        SCOPED_TRACE(missing);
        WriteSettings("Pwd", "plain-pw");
        std::unique_ptr<ChildProcess> server =
            RunExactly({TESSMIREL_EXECUTABLE, "--home", missing, "--screen", "virtual", "--input", "virtual",
                        "--ui", "headless"});
        ASSERT_TRUE(server->Started());
        EXPECT_EQ(server->Wait(kBoundMilliseconds), 2);
        EXPECT_NE(ReadFile(ErrorsFile()).find("is not a directory"), std::string::npos) << ReadFile(ErrorsFile());
        EXPECT_FALSE(IsListening(port));
    }
}

TEST_F(TessmirelProcess, UinputNamedButNotOpenedEndsWithTwo) {
    if (access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "/dev/uinput opens here";
    WriteSettings("Pwd", "plain-pw");
    std::unique_ptr<ChildProcess> server = Run({"--input", "uinput"});
    ASSERT_TRUE(server->Started());
    EXPECT_EQ(server->Wait(kBoundMilliseconds), 2);
    EXPECT_NE(ReadFile(ErrorsFile()).find("input uinput: "), std::string::npos);
    EXPECT_FALSE(IsListening(port));
}

TEST_F(TessmirelProcess, AnEmptyNewPasswordIsRefused) {
    WriteSettings("Pwd", "plain-pw");
    const std::string before = ReadFile(SettingsFile());
    WriteFile(outside.File("input.txt"), "\n");
    std::unique_ptr<ChildProcess> setter = Run({"--set-password"}, outside.File("input.txt"));
    ASSERT_TRUE(setter->Started());
    EXPECT_EQ(setter->Wait(kBoundMilliseconds), 1);
    EXPECT_NE(ReadFile(ErrorsFile()).find("an empty password would let anyone in"),
              std::string::npos);
    EXPECT_EQ(ReadFile(SettingsFile()), before);
}

}  // namespace
}  // namespace tessmirel::test
