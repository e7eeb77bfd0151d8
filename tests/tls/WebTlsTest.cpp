// The web listener with TLS: HTTPS and WSS with the server's certificate through GnuTLS's own
// client, and plain HTTP on the same port refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/linux/tls/GnuTlsChannels.h"
#include "platform/linux/tls/TlsCertificate.h"
#include "platform/linux/web/WebListener.h"
#include "server/WebViewerAdoption.h"
#include "tests/support/AddressConnect.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"
#include "tests/tls/TlsTestClient.h"

namespace tessmirel {
namespace {

class WebTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        bool created = false;
        std::string error;
        ASSERT_TRUE(platform::TlsCertificate::EnsureSelfSigned(certificate_, key_, "localhost", created, error)) << error;
        channels_ = platform::GnuTlsChannels::Create(certificate_, key_, error);
        ASSERT_NE(channels_, nullptr) << error;
        test::WriteFile(root_.File("vnc_lite.html"), "<html>viewer</html>");
        ASSERT_TRUE(server_.Start());
        platform::WebListener::Config config;
        config.addresses = {"127.0.0.1"};
        config.root = root_.Path();
        config.tls = channels_.get();
        listener_ = std::make_unique<platform::WebListener>(config, adoption_);
        ASSERT_TRUE(listener_->Start(error)) << error;
    }

    std::unique_ptr<test::TlsTestClient> Browser() {
        int descriptor = test::ConnectToAddress("127.0.0.1", listener_->Port());
        EXPECT_GE(descriptor, 0);
        auto browser = std::make_unique<test::TlsTestClient>(descriptor, false, certificate_);
        std::string error;
        EXPECT_TRUE(browser->Handshake(error)) << error;
        EXPECT_EQ(browser->VerifyStatus("localhost"), 0u);
        return browser;
    }

    // What comes back until the listener closes the connection or `length` bytes arrived.
    static std::string ReadUpTo(test::TlsTestClient& browser, std::size_t length) {
        std::string answer;
        char buffer[4096];
        while (answer.size() < length) {
            long got = browser.ReceiveSome(buffer, sizeof buffer);
            if (got <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        return answer;
    }

    test::TemporaryDirectory keys_;
    std::string certificate_ = keys_.File("tls-certificate.pem");
    std::string key_ = keys_.File("tls-key.pem");
    std::unique_ptr<platform::GnuTlsChannels> channels_;
    test::VirtualServer server_;
    WebViewerAdoption adoption_{server_.Server()};
    test::TemporaryDirectory root_;
    std::unique_ptr<platform::WebListener> listener_;
};

TEST_F(WebTlsTest, PagesAndTheWebSocketComeOverTls) {
    auto browser = Browser();
    ASSERT_TRUE(browser->SendAll("GET /vnc_lite.html HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    std::string page = ReadUpTo(*browser, 1 << 16);
    EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page;
    EXPECT_NE(page.find("<html>viewer</html>"), std::string::npos);

    auto viewer = Browser();
    ASSERT_TRUE(viewer->SendAll("GET /websockify HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Protocol: binary\r\n\r\n"));
    std::string answer;
    for (int i = 0; i < 100 && answer.find("RFB 003.006\n") == std::string::npos; ++i) {
        char buffer[4096];
        long got = viewer->ReceiveSome(buffer, sizeof buffer);
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
    // The server's version in a binary frame: 0x82, the length 12, the text.
    EXPECT_NE(answer.find(std::string("\x82\x0c") + "RFB 003.006\n"), std::string::npos);
}

TEST_F(WebTlsTest, PlainHttpOnTheTlsPortGetsNoPage) {
    test::RfbTestClient plain;
    ASSERT_TRUE(plain.Connect(listener_->Port()));
    ASSERT_TRUE(plain.Send(std::string("GET /vnc_lite.html HTTP/1.1\r\nHost: x\r\n\r\n")));
    std::vector<std::uint8_t> answer = plain.Read(1 << 16, 3000);
    EXPECT_EQ(std::string(answer.begin(), answer.end()).find("viewer"), std::string::npos);
    EXPECT_TRUE(plain.WaitForClose(6000));
    // Browsers that do speak TLS are served meanwhile, and after.
    auto browser = Browser();
    ASSERT_TRUE(browser->SendAll("GET /vnc_lite.html HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    EXPECT_NE(ReadUpTo(*browser, 1 << 16).find("viewer"), std::string::npos);
}

TEST_F(WebTlsTest, SilentConnectionsHoldNobodyElseAndDoNotHoldTheStop) {
    std::vector<std::unique_ptr<test::RfbTestClient>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<test::RfbTestClient>());
        ASSERT_TRUE(silent.back()->Connect(listener_->Port()));
    }
    auto browser = Browser();
    ASSERT_TRUE(browser->SendAll("GET /vnc_lite.html HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    EXPECT_NE(ReadUpTo(*browser, 1 << 16).find("viewer"), std::string::npos);
    // The listener stops with handshakes still waiting: each is woken and its socket closed.
    listener_->Stop();
    for (auto& client : silent) EXPECT_TRUE(client->WaitForClose(3000));
}

}  // namespace
}  // namespace tessmirel
