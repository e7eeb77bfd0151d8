// VeNCrypt with a viewer we did not write: TigerVNC's viewer with the password check inside TLS
// (X509Vnc, trusting the server's certificate as its own authority, and anonymous TLSVnc).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/tls/GnuTlsChannels.h"
#include "platform/linux/tls/TlsCertificate.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/XvfbServer.h"

namespace tessmirel::test {
namespace {

constexpr char kPassword[] = "secret-1";

class TlsViewersTest : public ::testing::Test {
protected:
    void SetUp() override {
        bool created = false;
        std::string error;
        ASSERT_TRUE(platform::TlsCertificate::EnsureSelfSigned(Certificate(), home_.File("tls-key.pem"), "localhost",
                                                               created, error)) << error;
        channels_ = platform::GnuTlsChannels::Create(Certificate(), home_.File("tls-key.pem"), error);
        ASSERT_NE(channels_, nullptr) << error;
    }

    std::string Certificate() const { return home_.File("tls-certificate.pem"); }

    std::unique_ptr<VirtualServer> StartServer(bool password) {
        VirtualServer::Options options;
        options.protocol = ProtocolMode::Modern;
        options.security = password ? 2 : 1;
        options.password = password ? kPassword : "";
        options.tls = channels_.get();
        options.tlsRequired = true;
        auto server = std::make_unique<VirtualServer>(options);
        EXPECT_TRUE(server->Start());
        return server;
    }

    // TigerVNC's obfuscated password file, made by its own vncpasswd.
    std::string PasswordFile(const std::string& password) {
        std::string file = home_.File("passwd-" + password);
        std::string command = "printf '%s\\n' '" + password + "' | vncpasswd -f > '" + file + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return file;
    }

    TemporaryDirectory home_;
    std::unique_ptr<platform::GnuTlsChannels> channels_;
};

TEST_F(TlsViewersTest, TigerVncChecksThePasswordInsideEitherKindOfTls) {
    if (access("/usr/bin/xtigervncviewer", X_OK) != 0 || access("/usr/bin/vncpasswd", X_OK) != 0 || !XvfbServer::Available())
        GTEST_SKIP() << "needs TigerVNC's viewer and vncpasswd (tigervnc-viewer, tigervnc-tools) and Xvfb";
    XvfbServer screen;
    std::string display = screen.Start(640, 480, 24);
    ASSERT_FALSE(display.empty()) << screen.Error();
    struct Case {
        const char* types;
        std::string password;
        bool admitted;
    };
    for (const Case& c : {Case{"X509Vnc", kPassword, true}, Case{"TLSVnc", kPassword, true},
                          Case{"X509Vnc", "not-it", false}}) {
        auto server = StartServer(true);
        ChildProcess viewer({"/usr/bin/xtigervncviewer", std::string("-SecurityTypes=") + c.types,
                             "-X509CA=" + Certificate(), "-passwd", PasswordFile(c.password),
                             "127.0.0.1::" + std::to_string(server->Port())},
                            {"DISPLAY=" + display, "HOME=" + home_.Path()}, home_.File("viewer.log"));
        if (c.admitted) {
            EXPECT_TRUE(server->WaitForConnections(1, 15000)) << c.types << ": " << ReadFile(home_.File("viewer.log"));
        } else {
            // The viewer says so and waits for its user; the server has taken nobody on.
            EXPECT_TRUE(WaitUntil([&] {
                return ReadFile(home_.File("viewer.log")).find("uthentication fail") != std::string::npos;
            }, 15000)) << ReadFile(home_.File("viewer.log"));
            // The refused handshake's connection is gone once the server's next pass has looked.
            EXPECT_TRUE(WaitUntil([&] { return server->Server().ConnectionCount() == 0; }, 5000));
            EXPECT_NE(server->TakeLog().find("#37: Use protocol version 3.8"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tessmirel::test
