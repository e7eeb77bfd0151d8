// The program as a person at a terminal, or a packager, meets it: the core links no Qt and runs
// without the panel's module; what it says on standard error about its listeners, its viewers,
// a port it cannot bind, a home it does not own and a web root without noVNC.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kBoundMilliseconds = 20000;

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ProgramMessages : public ::testing::Test {
protected:
    void WriteSettings(std::uint16_t port, const std::string& security = "None",
                       const std::string& password = "") const {
        WriteFile(home.File("Tessmirel.ini"),
                  "[Tessmirel]\nDisplay =" + std::to_string(static_cast<int>(port) - 5900) +
                      "\nEncoding =Raw\nSecurity =" + security + "\nPassword =" + password +
                      "\nFrequency =100\nName =Messages\nLogging =0\nSilent =1\n"
                      "Icon =0\nAutostart =0\nViewerIP =\nViewerPort =5500\nRepeaterId =0\n");
    }
    // The program (`executable`, by default the build tree's) on the virtual device with this
    // test's home, its standard output and error in Errors().
    std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& extra,
                                      const std::string& executable = TESSMIREL_EXECUTABLE) const {
        std::vector<std::string> arguments = {executable, "--home", home.Path(), "--screen",
                                              "virtual", "--input", "virtual", "--files",
                                              outside.Path()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(
            arguments,
            std::vector<std::string>{"XDG_CONFIG_HOME=" + outside.File("config"), "DISPLAY=",
                                     "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
            outside.File("stderr.txt"));
    }
    std::string Errors() const { return ReadFile(outside.File("stderr.txt")); }
    bool WaitForError(const std::string& part) const {
        return WaitUntil([&] { return Holds(Errors(), part); }, kBoundMilliseconds);
    }
    // A copy of the program in a folder of its own, as a package without the panel installs it.
    std::string ProgramWithoutPanel() const {
        fs::create_directories(outside.File("usr/bin"));
        const std::string copy = outside.File("usr/bin/tessmirel");
        fs::copy_file(TESSMIREL_EXECUTABLE, copy);
        return copy;
    }

    TemporaryDirectory home;
    TemporaryDirectory outside;
};

TEST(CoreProgram, LinksNoQtLibraryDirectlyOrThroughItsLibraries) {
    TemporaryDirectory scratch;
    ChildProcess ldd({"/usr/bin/ldd", TESSMIREL_EXECUTABLE}, {}, scratch.File("ldd.txt"));
    ASSERT_EQ(ldd.Wait(kBoundMilliseconds), 0);
    const std::string libraries = ReadFile(scratch.File("ldd.txt"));
    ASSERT_TRUE(Holds(libraries, "libc.so")) << libraries;
    EXPECT_FALSE(Holds(libraries, "libQt")) << libraries;
    EXPECT_FALSE(Holds(libraries, "libicu")) << libraries;
}

// Maps of a running program name every library it has loaded, the panel's module included.
// Headless, or with no display to show the panel on, the panel beside the program stays unloaded.
TEST_F(ProgramMessages, AHeadlessRunLoadsNeitherThePanelNorQtEvenWhereThePanelIsBuilt) {
    for (const char* ui : {"headless", "auto"}) {
        SCOPED_TRACE(ui);
        WriteFile(outside.File("stderr.txt"), "");
        const std::uint16_t port = FreePort();
        WriteSettings(port);
        std::unique_ptr<ChildProcess> server = Run({"--ui", ui, "--listen", "127.0.0.1"});
        ASSERT_TRUE(WaitForError("listening on")) << Errors();
        const std::string maps = ReadFile("/proc/" + std::to_string(server->Pid()) + "/maps");
        ASSERT_TRUE(Holds(maps, "libc.so")) << maps;
        EXPECT_FALSE(Holds(maps, "tessmirel-panel")) << maps;
        EXPECT_FALSE(Holds(maps, "libQt")) << maps;
        // The panel is there, so nothing is said of a missing one.
        EXPECT_FALSE(Holds(Errors(), "not installed")) << Errors();
        server->Signal(SIGTERM);
        EXPECT_EQ(server->Wait(kBoundMilliseconds), 0);
    }
}

TEST_F(ProgramMessages, WithoutThePanelQtIsAUsageErrorAndAutoServesHeadlessSayingWhy) {
    const std::string program = ProgramWithoutPanel();
    const std::uint16_t port = FreePort();
    WriteSettings(port);
    std::unique_ptr<ChildProcess> qt = Run({"--ui", "qt"}, program);
    EXPECT_EQ(qt->Wait(kBoundMilliseconds), 2);
    EXPECT_TRUE(Holds(Errors(), "--ui qt: the control panel is not installed")) << Errors();
    EXPECT_FALSE(Holds(Errors(), "listening on")) << Errors();

    std::unique_ptr<ChildProcess> automatic = Run({"--ui", "auto", "--listen", "127.0.0.1"}, program);
    ASSERT_TRUE(WaitForError("listening on 127.0.0.1 port " + std::to_string(port))) << Errors();
    EXPECT_TRUE(Holds(Errors(), "tessmirel: ui: the control panel is not installed")) << Errors();
    EXPECT_TRUE(Holds(Errors(), "serving headless")) << Errors();
    // It serves: a viewer gets the desktop.
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(port, kBoundMilliseconds));
    EXPECT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    automatic->Signal(SIGTERM);
    EXPECT_EQ(automatic->Wait(kBoundMilliseconds), 0);
}

TEST_F(ProgramMessages, HeadlessSaysEachListenerAndEachViewerThatComesAndGoes) {
    struct Case {
        const char* security;
        const char* password;  // a plain value, which the file may hold
        const char* asks;
    };
    for (const Case& c : {Case{"None", "", "asking for no password"},
                          Case{"Pwd", "secret-1", "asking for the password"}}) {
        SCOPED_TRACE(c.security);
        WriteFile(outside.File("stderr.txt"), "");
        const std::uint16_t port = FreePort();
        WriteSettings(port, c.security, c.password);
        std::unique_ptr<ChildProcess> server =
            Run({"--ui", "headless", "--listen", "127.0.0.1", "--listen", "::1"});
        const std::string portText = std::to_string(port);
        ASSERT_TRUE(WaitForError("listening on ::1 port " + portText)) << Errors();
        EXPECT_TRUE(Holds(Errors(), "listening on 127.0.0.1 port " + portText +
                                        " for VNC viewers, " + c.asks + "\n"))
            << Errors();
        EXPECT_TRUE(Holds(Errors(), "listening on ::1 port " + portText + " for VNC viewers, " +
                                        c.asks + "\n"))
            << Errors();
        if (std::string(c.security) == "Pwd") {
            // A viewer that has not answered the password is no viewer yet.
            RfbTestClient unanswered;
            ASSERT_TRUE(unanswered.Connect(port, kBoundMilliseconds));
            EXPECT_EQ(unanswered.Read(12).size(), 12u);
            server->Signal(SIGTERM);
            EXPECT_EQ(server->Wait(kBoundMilliseconds), 0);
            EXPECT_FALSE(Holds(Errors(), "viewer 127.0.0.1")) << Errors();
            continue;
        }
        {
            RfbTestClient viewer;
            ASSERT_TRUE(viewer.Connect(port, kBoundMilliseconds));
            ASSERT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
            EXPECT_TRUE(WaitForError("tessmirel: viewer 127.0.0.1 connected\n")) << Errors();
            EXPECT_FALSE(Holds(Errors(), "left"));
        }
        EXPECT_TRUE(WaitForError("tessmirel: viewer 127.0.0.1 left\n")) << Errors();
        server->Signal(SIGTERM);
        EXPECT_EQ(server->Wait(kBoundMilliseconds), 0);
    }
}

TEST_F(ProgramMessages, APortTakenIsNamedWithItsAddressAndTheSystemsReason) {
    TestListener taken;
    WriteSettings(taken.Port());
    std::unique_ptr<ChildProcess> server = Run({"--ui", "headless", "--listen", "127.0.0.1"});
    EXPECT_EQ(server->Wait(kBoundMilliseconds), 1);
    const std::string errors = Errors();
    EXPECT_TRUE(Holds(errors, "tessmirel: could not bind 127.0.0.1 port " +
                                  std::to_string(taken.Port()) + ": Address already in use\n"))
        << errors;
    // The box's own words stay as they were.
    EXPECT_TRUE(Holds(errors, "Could not bind socket")) << errors;
    EXPECT_FALSE(Holds(errors, "listening on")) << errors;
}

// The password is sealed with the caller's key; on a home of another user it would not open
// for the server that runs as that user.
TEST_F(ProgramMessages, SetPasswordOnAHomeOfAnotherUserIsRefusedNamingTheOwnerAndTheWayThatWorks) {
    std::string foreign = home.Path();
    std::string owner = "root";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        owner = "nobody";
    } else {
        foreign = "/";
    }
    WriteFile(outside.File("input.txt"), "secret-1\nsecret-1\n");
    ChildProcess setter({TESSMIREL_EXECUTABLE, "--home", foreign, "--screen", "virtual", "--input",
                         "virtual", "--files", outside.Path(), "--set-password"},
                        {"XDG_CONFIG_HOME=" + outside.File("config")}, outside.File("stderr.txt"),
                        outside.File("input.txt"));
    EXPECT_EQ(setter.Wait(kBoundMilliseconds), 1);
    std::string folder = foreign;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    EXPECT_TRUE(Holds(Errors(), "belongs to " + owner)) << Errors();
    EXPECT_TRUE(Holds(Errors(), "sudo -u " + owner + " -H tessmirel --home " + folder +
                                    " --set-password"))
        << Errors();
    // Nothing was stored: no settings file, no key of the caller's.
    EXPECT_FALSE(fs::exists(fs::path(foreign) / "Tessmirel.ini"));
    EXPECT_FALSE(fs::exists(outside.File("config/tessmirel")));
}

TEST_F(ProgramMessages, AWebRootWithoutNoVncIsSaidAtStart) {
    const std::uint16_t port = FreePort();
    WriteSettings(port);
    fs::create_directories(outside.File("empty-root"));
    const std::uint16_t webPort = FreePort();
    std::unique_ptr<ChildProcess> server =
        Run({"--ui", "headless", "--listen", "127.0.0.1", "--web", std::to_string(webPort),
             "--web-root", outside.File("empty-root")});
    ASSERT_TRUE(WaitForError("listening on 127.0.0.1 port " + std::to_string(port))) << Errors();
    EXPECT_TRUE(Holds(Errors(), "tessmirel: listening on 127.0.0.1 port " + std::to_string(webPort) +
                                    " for web browsers, asking for no password\n"))
        << Errors();
    EXPECT_TRUE(Holds(Errors(), "tessmirel: web: " + outside.File("empty-root") +
                                    " holds no noVNC page (vnc_lite.html)"))
        << Errors();
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(kBoundMilliseconds), 0);
    // A root that holds the page says nothing of the kind.
    WriteFile(outside.File("empty-root/vnc_lite.html"), "<html></html>\n");
    WriteFile(outside.File("stderr.txt"), "");
    std::unique_ptr<ChildProcess> again =
        Run({"--ui", "headless", "--listen", "127.0.0.1", "--web", std::to_string(FreePort()),
             "--web-root", outside.File("empty-root")});
    ASSERT_TRUE(WaitForError("listening on")) << Errors();
    EXPECT_FALSE(Holds(Errors(), "noVNC page")) << Errors();
    again->Signal(SIGTERM);
    EXPECT_EQ(again->Wait(kBoundMilliseconds), 0);
}

}  // namespace
}  // namespace tessmirel::test
