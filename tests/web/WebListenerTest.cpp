// The web listener against the real server over loopback: files, refusals of bad input (each
// closing only its own connection), and WebSocket viewers served like TCP ones.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/web/WebLimits.h"
#include "platform/linux/web/WebListener.h"
#include "server/WebViewerAdoption.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"
#include "tests/web/WebSocketClient.h"

namespace tessmirel::test {
namespace {

constexpr char kUpgrade[] =
    "GET /websockify HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Protocol: binary\r\n\r\n";

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class WebListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(root_.File("vnc_lite.html"), "<html>viewer</html>");
        ASSERT_EQ(mkdir(root_.File("core").c_str(), 0755), 0);
        WriteFile(root_.File("core/rfb.js"), "export default 1;\n");
        ASSERT_TRUE(server_.Start());
        platform::WebListener::Config config;
        config.addresses = {"127.0.0.1"};
        config.root = root_.Path();
        listener_ = std::make_unique<platform::WebListener>(config, adoption_);
        std::string error;
        ASSERT_TRUE(listener_->Start(error)) << error;
    }

    // Sends `request` on a fresh connection and returns what came back before the listener
    // closed it (bounded); `closed` tells whether it did close.
    std::string Exchange(const std::string& request, bool* closed = nullptr) {
        RfbTestClient client;
        EXPECT_TRUE(client.Connect(listener_->Port()));
        client.Send(request);
        std::string answer = Text(client.Read(1 << 20, 3000));
        if (closed) *closed = client.WaitForClose(1000);
        return answer;
    }

    // A WebSocket viewer through the handshake with security None; the ServerInit's header.
    std::vector<std::uint8_t> Handshake(WebSocketClient& viewer) {
        EXPECT_TRUE(viewer.Connect(listener_->Port()));
        EXPECT_EQ(viewer.Protocol(), "binary");
        EXPECT_EQ(Text(viewer.Read(12)), "RFB 003.006\n");
        viewer.Send("RFB 003.003\n");
        EXPECT_EQ(viewer.Read(4), (std::vector<std::uint8_t>{0, 0, 0, 1}));
        viewer.Send(std::vector<std::uint8_t>{1});
        std::vector<std::uint8_t> init = viewer.Read(24);
        viewer.Read(7);  // the name
        return init;
    }

    VirtualServer server_;
    WebViewerAdoption adoption_{server_.Server()};
    TemporaryDirectory root_;
    std::unique_ptr<platform::WebListener> listener_;
};

TEST_F(WebListenerTest, ServesTheClientFilesAndLeadsTheRootToItsPage) {
    std::string script = Exchange("GET /core/rfb.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(script.rfind("HTTP/1.1 200", 0), 0u) << script;
    EXPECT_NE(script.find("Content-Type: text/javascript"), std::string::npos) << script;
    EXPECT_NE(script.find("export default 1;"), std::string::npos);
    std::string root = Exchange("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(root.rfind("HTTP/1.1 302", 0), 0u) << root;
    EXPECT_NE(root.find("Location: vnc_lite.html?path=websockify"), std::string::npos) << root;
    std::string head = Exchange("HEAD /vnc_lite.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(head.find("Content-Length: 19"), std::string::npos) << head;
    EXPECT_EQ(head.find("viewer"), std::string::npos) << head;
    // A HEAD answer has no body, a refusal or a redirect neither: the next answer on the same
    // connection follows the header block directly.
    for (const char* target : {"/missing", "/"}) {
        std::string both = Exchange(std::string("HEAD ") + target + " HTTP/1.1\r\nHost: x\r\n\r\n" +
                                    "GET /vnc_lite.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const std::size_t end = both.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << both;
        EXPECT_EQ(both.compare(end + 4, 12, "HTTP/1.1 200"), 0) << target << ": " << both;
    }
}

TEST_F(WebListenerTest, BadRequestsCloseOnlyTheirConnection) {
    VncViewer tcpViewer;
    ASSERT_TRUE(tcpViewer.Connect(server_.Port(), {}));
    ASSERT_TRUE(tcpViewer.WaitForUpdates(1));

    std::string manyFields = "GET /vnc_lite.html HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 100; ++i) manyFields += "X-Field-" + std::to_string(i) + ": 1\r\n";
    manyFields += "\r\n";
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"malformed request line", "NONSENSE\r\n\r\n", "HTTP/1.1 400"},
        {"oversized header", "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
        {"too many header fields", manyFields, "HTTP/1.1 431"},
        {"dot-dot segment", "GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"encoded dot-dot", "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"encoded slash", "GET /core%2frfb.js HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"absolute target", "GET http://x/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"directory", "GET /core HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
        {"directory listing", "GET /core/ HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"other method", "DELETE /vnc_lite.html HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405"},
        {"request with a body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nbody", "HTTP/1.1 400"},
        {"upgrade elsewhere", std::string(kUpgrade).replace(4, 11, "/elsewhere"), "HTTP/1.1 404"},
        {"upgrade without binary", "GET /websockify HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                   "Sec-WebSocket-Protocol: base64\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const Case& c : cases) {
        bool closed = false;
        std::string answer = Exchange(c.request, &closed);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.name << ": " << answer.substr(0, 60);
        EXPECT_EQ(answer.find("root:"), std::string::npos) << c.name;
        EXPECT_TRUE(closed) << c.name;
    }

    // The listener and the RFB viewer go on being served.
    std::string good = Exchange("GET /vnc_lite.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(good.rfind("HTTP/1.1 200", 0), 0u) << good;
    const int before = tcpViewer.Updates();
    server_.Device().FillRect(0, 0, 240, 320, 0x1234);
    EXPECT_TRUE(tcpViewer.WaitForUpdates(before + 1));
}

TEST_F(WebListenerTest, AWebSocketFrameOfAbsurdLengthClosesThatViewerOnly) {
    WebSocketClient other;
    Handshake(other);
    ASSERT_TRUE(server_.WaitForConnections(1));

    RfbTestClient raw;
    ASSERT_TRUE(raw.Connect(listener_->Port()));
    raw.Send(std::string(kUpgrade));
    std::string answer;
    while (answer.find("\r\n\r\n") == std::string::npos) {
        std::vector<std::uint8_t> byte = raw.Read(1);
        if (byte.empty()) break;
        answer += static_cast<char>(byte[0]);
    }
    ASSERT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
    // A masked binary frame announcing 2^63 - 1 bytes.
    raw.Send(std::vector<std::uint8_t>{0x82, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4});
    EXPECT_TRUE(raw.WaitForClose(5000));

    // The other viewer is still served: its pixel format and request bring an update.
    other.Send(std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0, 0, 240, 1, 64});
    std::vector<std::uint8_t> header = other.Read(16);
    ASSERT_EQ(header.size(), 16u);
    EXPECT_EQ(header[0], 0);
}

// noVNC 1.3 draws Raw wrongly: a viewer from the web listener that lists Hextile gets it even
// though the server is set to Raw; one that does not list it, and every TCP viewer, follow the
// setting.
TEST_F(WebListenerTest, WebViewersListingHextileGetHextileWhileTheSettingIsRaw) {
    ASSERT_EQ(server_.options.encoding, 0);
    struct Case {
        std::vector<std::uint8_t> setEncodings;
        std::uint8_t expected;
    };
    const Case cases[] = {{{2, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0}, 5}, {{2, 0, 0, 1, 0, 0, 0, 0}, 0}};
    for (const Case& c : cases) {
        WebSocketClient viewer;
        std::vector<std::uint8_t> init = Handshake(viewer);
        ASSERT_EQ(init.size(), 24u);
        viewer.Send(c.setEncodings);
        viewer.Send(std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0, 0, 240, 1, 64});
        std::vector<std::uint8_t> header = viewer.Read(16);
        ASSERT_EQ(header.size(), 16u);
        EXPECT_EQ(header[15], c.expected);
    }

    RfbTestClient tcp;
    ASSERT_TRUE(tcp.Connect(server_.Port()));
    ASSERT_TRUE(tcp.HandshakeNone("RFB 003.003\n"));
    tcp.Send(std::vector<std::uint8_t>{2, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0});
    tcp.SendUpdateRequest(false, 240, 320);
    std::vector<std::uint8_t> header = tcp.Read(16);
    ASSERT_EQ(header.size(), 16u);
    EXPECT_EQ(header[15], 0);
}

TEST_F(WebListenerTest, ClosingEitherSideClosesTheOther) {
    {
        WebSocketClient viewer;
        Handshake(viewer);
        ASSERT_TRUE(server_.WaitForConnections(1));
        viewer.Close();
        EXPECT_TRUE(server_.WaitForConnections(0));
    }
    WebSocketClient viewer;
    Handshake(viewer);
    ASSERT_TRUE(server_.WaitForConnections(1));
    server_.Stop();
    EXPECT_TRUE(viewer.WaitForClose());
    // A stopped server takes no viewers: the upgrade is refused over HTTP.
    std::string answer = Exchange(kUpgrade);
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
}

// One host holding many idle connections takes its own share only: another browser is served,
// and that host's connections beyond its share are closed at once.
TEST_F(WebListenerTest, OneAddressCannotTakeEveryPlace) {
    constexpr std::size_t kShare = platform::WebLimits{}.connectionsPerAddress;
    std::vector<std::unique_ptr<RfbTestClient>> idle;
    for (std::size_t i = 0; i < kShare + 4; ++i) {
        idle.push_back(std::make_unique<RfbTestClient>());
        ASSERT_TRUE(idle.back()->ConnectFrom("127.0.0.2", listener_->Port())) << i;
    }
    std::string page = Exchange("GET /vnc_lite.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page;
    std::size_t served = 0;
    for (auto& client : idle) {
        client->Send(std::string("GET /vnc_lite.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        if (Text(client->Read(12, 3000)) == "HTTP/1.1 200") ++served;
    }
    EXPECT_EQ(served, kShare);
}

// 64 half-sent requests from 4 hosts once took every place, and kept browsers out for as long
// as they were renewed: now each host holds its share alone, and each half-sent request ends at
// the header's deadline.
TEST_F(WebListenerTest, HalfSentRequestsFromAFewHostsLeaveRoomAndEndAtTheDeadline) {
    std::vector<std::unique_ptr<RfbTestClient>> halfSent;
    for (int host = 0; host < 4; ++host) {
        const std::string source = "127.0.3." + std::to_string(host + 1);
        for (int i = 0; i < 16; ++i) {
            halfSent.push_back(std::make_unique<RfbTestClient>());
            ASSERT_TRUE(halfSent.back()->ConnectFrom(source.c_str(), listener_->Port()));
            halfSent.back()->Send(std::string("GET /vnc_lite.html HTTP/1.1\r\nHost: x\r\n"));
        }
    }
    RfbTestClient browser;
    ASSERT_TRUE(browser.ConnectFrom("127.0.3.9", listener_->Port()));
    browser.Send(std::string("GET /vnc_lite.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const std::string page = Text(browser.Read(12, 5000));
    EXPECT_EQ(page, "HTTP/1.1 200") << page;
    // Every half-sent request is closed, those within their host's share at the deadline, with
    // no answer (the bound is far beyond the deadline).
    for (auto& client : halfSent) EXPECT_TRUE(client->WaitForClose(20000));
}

// A header sent a byte at a time runs out of time like a half-sent one: the deadline is for the
// whole of it, not for each byte.
TEST(WebListenerDeadline, ATrickledHeaderIsClosedAtItsDeadline) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    WebViewerAdoption adoption{server.Server()};
    TemporaryDirectory root;
    platform::WebListener::Config config;
    config.addresses = {"127.0.0.1"};
    config.root = root.Path();
    config.limits.requestTimeout = std::chrono::seconds(1);
    platform::WebListener listener(config, adoption);
    std::string error;
    ASSERT_TRUE(listener.Start(error)) << error;
    RfbTestClient client;
    ASSERT_TRUE(client.Connect(listener.Port()));
    const std::string header = "GET /vnc_lite.html HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(4000, 'p');
    bool closed = false;
    // A byte every 100 ms: at most 40 s of header, far beyond the deadline of 1 s.
    for (std::size_t i = 0; i < header.size() && !closed; ++i) {
        client.Send(header.substr(i, 1));
        closed = !client.SilentFor(100);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(client.WaitForClose(5000));
}

// Takes the browser's address and drops the socket.
class AddressRecorder final : public platform::WebViewerSink {
public:
    bool AcceptsViewers() const override { return true; }
    void AdoptViewer(platform::Socket, const std::string& peerAddress) override {
        std::lock_guard<std::mutex> hold(lock_);
        addresses_.push_back(peerAddress);
    }
    std::vector<std::string> Addresses() {
        std::lock_guard<std::mutex> hold(lock_);
        return addresses_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> addresses_;
};

// On a listener for every IPv6 and IPv4 address, an IPv4 browser is named as IPv4, as the RFB
// listener names it, so the password guard sees one host as one address on both ports.
TEST(WebListenerAddress, AnIPv4BrowserOnADualStackListenerIsNamedAsIPv4) {
    AddressRecorder recorder;
    TemporaryDirectory root;
    platform::WebListener::Config config;
    config.addresses = {"::"};
    config.root = root.Path();
    platform::WebListener listener(config, recorder);
    std::string error;
    if (!listener.Start(error)) GTEST_SKIP() << "no IPv6 here: " << error;
    WebSocketClient browser;
    ASSERT_TRUE(browser.Connect(listener.Port()));
    ASSERT_TRUE(WaitUntil([&] { return !recorder.Addresses().empty(); }, 10000));
    EXPECT_EQ(recorder.Addresses(), std::vector<std::string>{"127.0.0.1"});
}

}  // namespace
}  // namespace tessmirel::test
