// The command line: what each flag sets, what is refused, and what the program does with it.
#include <gtest/gtest.h>

#include <utility>

#include <filesystem>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/LaunchArguments.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel {
namespace {

TEST(CommandLineTest, DefaultsWithoutArguments) {
    std::string error;
    std::optional<CommandLine> line = ParseCommandLine({}, error);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->home, "");
    EXPECT_EQ(line->screen, "auto");
    EXPECT_EQ(line->input, "auto");
    EXPECT_EQ(line->ui, "auto");
    // Empty: the home directory of the user the server runs as.
    EXPECT_EQ(line->files, "");
    EXPECT_EQ(line->updates, UpdateMode::Push);
    EXPECT_EQ(line->fileTransfer, FileTransferDialect::Classic);
    EXPECT_FALSE(line->help || line->version || line->connect || line->setPassword);
    EXPECT_EQ(WebPort(*line), 0);
    EXPECT_EQ(line->webRoot, "/usr/share/novnc");
}

TEST(CommandLineTest, WebPortAndRoot) {
    std::string error;
    std::optional<CommandLine> line = ParseCommandLine({"--web", "6080", "--web-root=/srv/novnc"}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(WebPort(*line), 6080);
    EXPECT_EQ(line->webRoot, "/srv/novnc");
    for (const std::vector<std::string>& refused :
         std::vector<std::vector<std::string>>{{"--web", "0"}, {"--web", "65536"}, {"--web", "80a"},
                                               {"--web="}, {"--web"}, {"--web", "-1"}, {"--web-root", ""}}) {
        EXPECT_FALSE(ParseCommandLine(refused, error)) << refused[0] << " " << (refused.size() > 1 ? refused[1] : "");
    }
}

TEST(CommandLineTest, EveryFlagSetsItsField) {
    std::string error;
    std::optional<CommandLine> line = ParseCommandLine(
        {"--home", "/h", "--screen=x11::3", "--input", "xtest", "--ui", "headless", "--files", "/f",
         "--connect", "--set-password", "--help", "--version"},
        error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->home, "/h");
    EXPECT_EQ(line->screen, "x11::3");
    EXPECT_EQ(line->input, "xtest");
    EXPECT_EQ(line->ui, "headless");
    EXPECT_EQ(line->files, "/f");
    EXPECT_TRUE(line->connect && line->setPassword && line->help && line->version);
}

TEST(CommandLineTest, UpdatesChoosesTheUpdateMode) {
    std::string error;
    std::optional<CommandLine> requested = ParseCommandLine({"--updates", "requested"}, error);
    ASSERT_TRUE(requested) << error;
    EXPECT_EQ(requested->updates, UpdateMode::Requested);
    std::optional<CommandLine> push = ParseCommandLine({"--updates=push"}, error);
    ASSERT_TRUE(push) << error;
    EXPECT_EQ(push->updates, UpdateMode::Push);
    EXPECT_FALSE(ParseCommandLine({"--updates", "pull"}, error));
    EXPECT_NE(error.find("--updates"), std::string::npos);
    EXPECT_FALSE(ParseCommandLine({"--updates"}, error));
}

TEST(CommandLineTest, FileTransferChoosesTheDialect) {
    std::string error;
    std::optional<CommandLine> libvnc = ParseCommandLine({"--file-transfer", "libvnc"}, error);
    ASSERT_TRUE(libvnc) << error;
    EXPECT_EQ(libvnc->fileTransfer, FileTransferDialect::LibVnc);
    std::optional<CommandLine> classic = ParseCommandLine({"--file-transfer=classic"}, error);
    ASSERT_TRUE(classic) << error;
    EXPECT_EQ(classic->fileTransfer, FileTransferDialect::Classic);
    EXPECT_FALSE(ParseCommandLine({"--file-transfer", "ultra"}, error));
    EXPECT_NE(error.find("--file-transfer"), std::string::npos);
    EXPECT_FALSE(ParseCommandLine({"--file-transfer"}, error));
}

TEST(CommandLineTest, ProtocolChoosesClassicOrModern) {
    std::string error;
    std::optional<CommandLine> plain = ParseCommandLine({}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->protocol, ProtocolMode::Classic);
    std::optional<CommandLine> modern = ParseCommandLine({"--protocol", "modern"}, error);
    ASSERT_TRUE(modern) << error;
    EXPECT_EQ(modern->protocol, ProtocolMode::Modern);
    std::optional<CommandLine> classic = ParseCommandLine({"--protocol=classic"}, error);
    ASSERT_TRUE(classic) << error;
    EXPECT_EQ(classic->protocol, ProtocolMode::Classic);
    EXPECT_FALSE(ParseCommandLine({"--protocol", "3.8"}, error));
    EXPECT_NE(error.find("--protocol"), std::string::npos);
    EXPECT_FALSE(ParseCommandLine({"--protocol"}, error));
}

TEST(CommandLineTest, MaxFpsIsAWholeNumberFromOneToAThousand) {
    std::string error;
    std::optional<CommandLine> plain = ParseCommandLine({}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->maxFps, 60);
    for (const auto& [text, value] : {std::pair{"1", 1}, std::pair{"30", 30}, std::pair{"1000", 1000}}) {
        std::optional<CommandLine> line = ParseCommandLine({"--max-fps", text}, error);
        ASSERT_TRUE(line) << text << ": " << error;
        EXPECT_EQ(line->maxFps, value);
    }
    for (const char* bad : {"0", "1001", "-5", "", "12x", "99999999999"}) {
        EXPECT_FALSE(ParseCommandLine({"--max-fps", bad}, error)) << bad;
        EXPECT_NE(error.find("--max-fps"), std::string::npos) << bad;
    }
}

TEST(CommandLineTest, ClipboardSelectionAndExclusiveAccessAreChosen) {
    std::string error;
    std::optional<CommandLine> plain = ParseCommandLine({}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_FALSE(plain->primarySelection);
    EXPECT_FALSE(plain->exclusiveRefuses);
    std::optional<CommandLine> chosen =
        ParseCommandLine({"--protocol", "modern", "--clipboard", "primary", "--exclusive=refuse"}, error);
    ASSERT_TRUE(chosen) << error;
    EXPECT_TRUE(chosen->primarySelection);
    EXPECT_TRUE(chosen->exclusiveRefuses);
    // The autostart entry starts the program as it was started.
    EXPECT_EQ(LaunchArguments(*chosen, "/h/"),
              (std::vector<std::string>{"--home", "/h/", "--screen", "auto", "--input", "auto", "--ui", "auto",
                                        "--protocol", "modern", "--clipboard", "primary", "--exclusive", "refuse"}));
    for (const char* flag : {"--clipboard", "--exclusive"}) {
        EXPECT_FALSE(ParseCommandLine({flag, "both"}, error));
        EXPECT_NE(error.find(flag), std::string::npos);
    }
}

TEST(CommandLineTest, ScreenChoicesThatAreAccepted) {
    for (const char* screen : {"auto", "virtual", "virtual:640x480", "x11", "x11::1", "fbdev",
                               "fbdev:/dev/fb1"}) {
        std::string error;
        EXPECT_TRUE(ParseCommandLine({"--screen", screen}, error)) << screen << ": " << error;
    }
}

TEST(CommandLineTest, ListenIsRepeatableAndTakesIPv4AndIPv6Addresses) {
    std::string error;
    std::optional<CommandLine> none = ParseCommandLine({}, error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->listen.empty());
    std::optional<CommandLine> line = ParseCommandLine(
        {"--listen", "127.0.0.1", "--listen=::1", "--listen", "::", "--listen", "fe80::1:2"}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->listen, (std::vector<std::string>{"127.0.0.1", "::1", "::", "fe80::1:2"}));
}

TEST(CommandLineTest, ListenRefusesWhatIsNoNumericAddress) {
    for (const char* address : {"", "localhost", "127.1", "256.0.0.1", "1.2.3.4:5900", "[::1]",
                                "::1%lo", "::g", " 127.0.0.1"}) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine({"--listen", address}, error)) << address;
        EXPECT_NE(error.find("--listen"), std::string::npos) << address << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(ParseCommandLine({"--listen"}, error));
}

TEST(CommandLineTest, UnknownFlagsAndBadValuesAreRefusedWithAReason) {
    const std::vector<std::vector<std::string>> refused = {
        {"--bogus"},
        {"extra"},
        {"--home"},
        {"--home="},
        {"--screen", "vga"},
        {"--screen", "virtual:0x10"},
        {"--screen", "virtual:10"},
        {"--screen", "virtual:99999x10"},
        {"--screen", "fbdev:"},
        {"--input", "mouse"},
        {"--ui", "gtk"},
        {"--files", ""},
        {"--files="},
        {"--connect=yes"},
    };
    for (const auto& arguments : refused) {
        std::string error;
        EXPECT_FALSE(ParseCommandLine(arguments, error)) << arguments[0];
        EXPECT_FALSE(error.empty()) << arguments[0];
    }
}

struct ProgramCase {
    std::vector<std::string> arguments;
    int exitCode;
    std::string output;  // must appear in what the program printed
};

class ProgramCommandLineTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramCommandLineTest, ExitsAsTheFlagsSay) {
    test::TemporaryDirectory home;
    std::vector<std::string> arguments = {TESSMIREL_EXECUTABLE};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    test::ChildProcess program(arguments, {"HOME=" + home.Path()}, home.File("output.txt"));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(20000), GetParam().exitCode);
    std::string output = test::ReadFile(home.File("output.txt"));
    EXPECT_NE(output.find(GetParam().output), std::string::npos) << output;
    // Nothing was started: no settings file, no log.
    EXPECT_FALSE(std::filesystem::exists(home.File("Tessmirel.ini")));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ProgramCommandLineTest,
    ::testing::Values(ProgramCase{{"--help"}, 0, "Usage: tessmirel"},
                      ProgramCase{{"--help"}, 0, "directory of the user the server runs as"},
                      ProgramCase{{"--version"}, 0, "tessmirel 1.4.1.0"},
                      ProgramCase{{"--bogus"}, 2, "unknown option '--bogus'"},
                      ProgramCase{{"--screen", "vga"}, 2, "Usage: tessmirel"},
                      ProgramCase{{"--ui", "gtk"}, 2, "bad value for --ui"},
                      ProgramCase{{"--listen", "localhost"}, 2, "bad address for --listen"}));

// What the autostart entry starts: this instance's home and files as absolute paths, the
// backends and addresses as given, and nothing that only this start asked for.
TEST(LaunchArgumentsTest, StartTheNextInstanceTheWayThisOneWasStarted) {
    std::string error;
    std::optional<CommandLine> line = ParseCommandLine(
        {"--files", "shared/../files", "--screen", "x11::1", "--input", "xtest", "--ui", "headless",
         "--listen", "127.0.0.1", "--listen", "::1", "--connect"},
        error);
    ASSERT_TRUE(line) << error;
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(LaunchArguments(*line, "/home/ann/.config/tessmirel/"),
              (std::vector<std::string>{"--home", "/home/ann/.config/tessmirel/", "--files",
                                        here + "/files", "--screen", "x11::1", "--input", "xtest",
                                        "--ui", "headless", "--listen", "127.0.0.1", "--listen",
                                        "::1"}));
    std::optional<CommandLine> plain = ParseCommandLine({}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(LaunchArguments(*plain, "demo/home/"),
              (std::vector<std::string>{"--home", here + "/demo/home/", "--screen", "auto", "--input",
                                        "auto", "--ui", "auto"}));
    std::optional<CommandLine> requested = ParseCommandLine({"--updates", "requested"}, error);
    ASSERT_TRUE(requested) << error;
    EXPECT_EQ(LaunchArguments(*requested, "/h/"),
              (std::vector<std::string>{"--home", "/h/", "--screen", "auto", "--input", "auto", "--ui",
                                        "auto", "--updates", "requested"}));
    std::optional<CommandLine> libvnc = ParseCommandLine({"--file-transfer", "libvnc"}, error);
    ASSERT_TRUE(libvnc) << error;
    EXPECT_EQ(LaunchArguments(*libvnc, "/h/"),
              (std::vector<std::string>{"--home", "/h/", "--screen", "auto", "--input", "auto", "--ui",
                                        "auto", "--file-transfer", "libvnc"}));
    std::optional<CommandLine> modern = ParseCommandLine({"--protocol", "modern", "--updates", "requested"}, error);
    ASSERT_TRUE(modern) << error;
    EXPECT_EQ(LaunchArguments(*modern, "/h/"),
              (std::vector<std::string>{"--home", "/h/", "--screen", "auto", "--input", "auto", "--ui",
                                        "auto", "--updates", "requested", "--protocol", "modern"}));
    std::optional<CommandLine> capped = ParseCommandLine({"--protocol", "modern", "--max-fps", "30"}, error);
    ASSERT_TRUE(capped) << error;
    EXPECT_EQ(LaunchArguments(*capped, "/h/"),
              (std::vector<std::string>{"--home", "/h/", "--screen", "auto", "--input", "auto", "--ui",
                                        "auto", "--protocol", "modern", "--max-fps", "30"}));
}

}  // namespace
}  // namespace tessmirel
