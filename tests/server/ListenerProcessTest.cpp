// The program's listeners: --listen keeps it to the addresses given, and headless, a port that
// is already taken ends it with status 1 after its message instead of serving nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/AddressConnect.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::test {
namespace {

constexpr int kBoundMilliseconds = 20000;
// util-linux, essential on Debian.
constexpr const char* kUnshare = "/usr/bin/unshare";

class ListenerProcess : public ::testing::Test {
protected:
    // Settings that make the program listen on `port`, with no sheet and no icon.
    void WriteSettings(std::uint16_t port, bool logging = false) const {
        WriteFile(home.File("Tessmirel.ini"),
                  "[Tessmirel]\nName =Listener\nSecurity =None\nPassword =\nEncoding =Raw\n"
                  "Frequency =50\nDisplay =" +
                      std::to_string(static_cast<int>(port) - 5900) +
                      "\nSilent =1\nIcon =0\nLogging =" + std::string(logging ? "1" : "0") +
                      "\nAutostart =0\n");
    }

    // `prefix` runs the program (e.g. in a namespace of its own).
    std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& extra,
                                      std::vector<std::string> prefix = {}) const {
        std::vector<std::string> arguments = {TESSMIREL_EXECUTABLE, "--home", home.Path(), "--screen",
                                              "virtual", "--input", "virtual", "--ui", "headless"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.begin(), prefix.begin(), prefix.end());
        std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + outside.File("config"), "DISPLAY="};
        return std::make_unique<ChildProcess>(arguments, environment, outside.File("stderr.txt"));
    }

    std::string Errors() const { return ReadFile(outside.File("stderr.txt")); }

    TemporaryDirectory home;
    TemporaryDirectory outside;
};

TEST_F(ListenerProcess, HeadlessEndsWithStatusOneWhenThePortIsTaken) {
    TestListener occupier;
    WriteSettings(occupier.Port());
    std::unique_ptr<ChildProcess> program = Run({});
    ASSERT_TRUE(program->Started());
    EXPECT_EQ(program->Wait(kBoundMilliseconds), 1);
    EXPECT_NE(Errors().find("Could not bind socket"), std::string::npos) << Errors();
}

TEST_F(ListenerProcess, ListenKeepsTheProgramToTheAddressGiven) {
    std::uint16_t port = FreePort();
    WriteSettings(port);
    std::unique_ptr<ChildProcess> program = Run({"--listen", "127.0.0.1"});
    ASSERT_TRUE(program->Started());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(port, kBoundMilliseconds)) << Errors();
    std::vector<std::uint8_t> version = viewer.Read(12);
    EXPECT_EQ(std::string(version.begin(), version.end()), "RFB 003.006\n");
    // Every other loopback address reaches the same interface, but nobody listens there.
    EXPECT_EQ(ConnectToAddress("127.0.0.2", port), -1);
    program->Signal(SIGTERM);
    EXPECT_EQ(program->Wait(kBoundMilliseconds), 0);
}

// SIGUSR1 and SIGUSR2 once ended the program on the spot, and SIGHUP too, without its orderly
// stop. A viewer served after the signal was sent shows that the program lived through it: the
// signal is pending before the viewer connects, and a thread that accepts the viewer takes it.
TEST_F(ListenerProcess, UserSignalsAreIgnoredAndAHangUpStopsInOrder) {
    std::uint16_t port = FreePort();
    WriteSettings(port, true);
    std::unique_ptr<ChildProcess> program = Run({});
    ASSERT_TRUE(program->Started());
    // Serving first: a signal sent before the program has set itself up proves nothing.
    RfbTestClient first;
    ASSERT_TRUE(first.Connect(port, kBoundMilliseconds)) << Errors();
    ASSERT_TRUE(first.HandshakeNone("RFB 003.003\n"));
    for (int signalNumber : {SIGUSR1, SIGUSR2}) {
        program->Signal(signalNumber);
        RfbTestClient viewer;
        ASSERT_TRUE(viewer.Connect(port, kBoundMilliseconds)) << Errors();
        ASSERT_TRUE(viewer.HandshakeNone("RFB 003.003\n")) << signalNumber;
    }
    program->Signal(SIGHUP);
    EXPECT_EQ(program->Wait(kBoundMilliseconds), 0) << Errors();
    // The orderly stop closes the log, so its lines are all there.
    EXPECT_NE(ReadFile(home.File("log.txt")).find("# Tessmirel Server v1.4.1.0\n"), std::string::npos);
}

// A server killed mid-upload once left its temporary file, listed to every viewer after the
// restart: the start removes it before anyone is served, and nothing that is not one of ours.
TEST_F(ListenerProcess, TheStartRemovesUploadsAKilledServerLeft) {
    const std::string files = outside.File("files/");
    ASSERT_TRUE(std::filesystem::create_directories(files + "sub"));
    WriteFile(files + "sub/.[upload 00000000deadbeef]", "half an upload");
    WriteFile(files + "sub/.[upload notours]", "someone's");
    std::uint16_t port = FreePort();
    WriteSettings(port);
    std::unique_ptr<ChildProcess> program = Run({"--files", files});
    ASSERT_TRUE(program->Started());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(port, kBoundMilliseconds)) << Errors();
    EXPECT_FALSE(std::filesystem::exists(files + "sub/.[upload 00000000deadbeef]"));
    EXPECT_TRUE(std::filesystem::exists(files + "sub/.[upload notours]"));
    EXPECT_NE(Errors().find("removed 1 unfinished upload(s) left by an earlier run"), std::string::npos) << Errors();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->Wait(kBoundMilliseconds), 0);
}

// A host name of its own for the program, in a UTS namespace: needs the right to make one.
bool CanRenameTheHost() {
    ChildProcess probe({kUnshare, "--uts", "hostname", "tessmirel-probe.invalid"});
    return probe.Started() && probe.Wait(kBoundMilliseconds) == 0;
}

TEST_F(ListenerProcess, AHostNameThatDoesNotResolveIsLoggedAndTheProgramServes) {
    if (!CanRenameTheHost()) GTEST_SKIP() << "no UTS namespace can be made here (unshare --uts needs privileges)";
    std::uint16_t port = FreePort();
    WriteSettings(port, true);
    std::unique_ptr<ChildProcess> program =
        Run({}, {kUnshare, "--uts", "sh", "-c", "hostname tessmirel-nowhere.invalid && exec \"$0\" \"$@\""});
    ASSERT_TRUE(program->Started());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(port, kBoundMilliseconds)) << Errors();
    EXPECT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    // The lookup runs beside the serving, so its line comes whenever the resolver gives up.
    const auto logged = [&] {
        return ReadFile(home.File("log.txt")).find("Could not get host information\n") != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil(logged, kBoundMilliseconds)) << ReadFile(home.File("log.txt"));
    program->Signal(SIGTERM);
    EXPECT_EQ(program->Wait(kBoundMilliseconds), 0);
    // Logged, not shown: no box went to standard error.
    EXPECT_EQ(Errors().find("Could not get host"), std::string::npos) << Errors();
}

}  // namespace
}  // namespace tessmirel::test
