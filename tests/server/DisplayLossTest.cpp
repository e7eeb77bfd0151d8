// The X display going away under a running server once ended the process from inside Xlib, with
// nothing said and nothing closed. Now the server stops what it can (viewers closed, a line
// saying why on standard error and in the log) and the process ends with status 1.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel::test {
namespace {

constexpr int kBoundMilliseconds = 20000;

TEST(DisplayLossTest, AnXServerThatDiesStopsTheServerInOrderWithStatusOne) {
    XvfbServer xvfb;
    const std::string display = xvfb.Start(320, 240, 24);
    if (display.empty()) GTEST_SKIP() << xvfb.Error();
    TemporaryDirectory home;
    const std::uint16_t port = FreePort();
    WriteFile(home.File("Tessmirel.ini"),
              "[Tessmirel]\nName =Lost\nSecurity =None\nPassword =\nEncoding =Raw\nFrequency "
              "=50\nDisplay =" +
                  std::to_string(int{port} - 5900) +
                  "\nSilent =1\nIcon =0\nLogging =1\nAutostart =0\n");
    ChildProcess program({TESSMIREL_EXECUTABLE, "--home", home.Path(), "--screen", "x11:" + display,
                          "--input", "virtual", "--ui", "headless", "--files", home.Path()},
                         {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + home.File("config")},
                         home.File("stderr.txt"));
    ASSERT_TRUE(program.Started());

    // A viewer served from the X screen: the server is using the display.
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(port, kBoundMilliseconds)) << ReadFile(home.File("stderr.txt"));
    ASSERT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    viewer.SendSetPixelFormat(32, 24, 0, 255, 255, 255, 16, 8, 0);
    viewer.SendUpdateRequest(false, 320, 240);
    ASSERT_EQ(viewer.Read(4, kBoundMilliseconds), (std::vector<std::uint8_t>{0, 0, 0, 1}));

    xvfb.Stop();
    EXPECT_EQ(program.Wait(kBoundMilliseconds), 1);
    EXPECT_TRUE(viewer.WaitForClose(kBoundMilliseconds));
    const std::string errors = ReadFile(home.File("stderr.txt"));
    EXPECT_NE(errors.find("tessmirel: the X display " + display + " is gone; the server stops\n"),
              std::string::npos)
        << errors;
    const std::string log = ReadFile(home.File("log.txt"));
    EXPECT_NE(log.find("# The X display " + display + " is gone: the server stops\n"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace tessmirel::test
