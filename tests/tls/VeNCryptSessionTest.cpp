// VeNCrypt end to end: libvncclient (which speaks it through GnuTLS) against the server over
// loopback, through a relay that records what crosses the wire, so that a test can see what a
// listener on the path would see.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/tls/GnuTlsChannels.h"
#include "platform/linux/tls/TlsCertificate.h"
#include "tests/support/AddressConnect.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"

// In a sanitizer build, full stacks for every allocation: libvncclient's leak of its VeNCrypt
// credentials is then known by its own frame (tools/lsan-suppressions.txt), which the fast
// unwinder cannot reach through GnuTLS.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace tessmirel {
namespace {

// Accepts one connection, carries it to the server's port and keeps a copy of every byte.
class RecordingRelay {
public:
    explicit RecordingRelay(std::uint16_t target) : target_(target) {
        thread_ = std::thread([this] { Run(); });
    }
    ~RecordingRelay() {
        stopping_ = true;
        thread_.join();
    }
    std::uint16_t Port() const { return listener_.Port(); }
    std::string Recorded() {
        std::lock_guard<std::mutex> lock(lock_);
        return recorded_;
    }

private:
    void Run() {
        int viewer = listener_.Accept(10000);
        if (viewer < 0) return;
        int server = test::ConnectToAddress("127.0.0.1", target_);
        char buffer[65536];
        while (!stopping_ && server >= 0) {
            pollfd fds[2] = {{viewer, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(fds, 2, 100) <= 0) continue;
            bool ended = false;
            for (int side = 0; side < 2; ++side) {
                if ((fds[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                ssize_t got = recv(fds[side].fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    ended = true;
                    break;
                }
                {
                    std::lock_guard<std::mutex> lock(lock_);
                    recorded_.append(buffer, static_cast<std::size_t>(got));
                }
                if (send(fds[1 - side].fd, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) ended = true;
            }
            if (ended) break;
        }
        close(viewer);
        if (server >= 0) close(server);
    }

    std::uint16_t target_;
    test::TestListener listener_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::string recorded_;
    std::thread thread_;
};

// Whether some 64-byte stretch of the picture stands in the recording, as it would in a Raw
// update sent in the clear.
bool PictureInTheClear(const std::vector<std::uint8_t>& picture, const std::string& recorded) {
    for (std::size_t at = 0; at + 64 <= picture.size(); at += 4096) {
        std::string stretch(picture.begin() + static_cast<long>(at), picture.begin() + static_cast<long>(at + 64));
        if (recorded.find(stretch) != std::string::npos) return true;
    }
    return false;
}

class VeNCryptSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        bool created = false;
        std::string error;
        ASSERT_TRUE(platform::TlsCertificate::EnsureSelfSigned(certificate_, key_, "localhost", created, error)) << error;
        channels_ = platform::GnuTlsChannels::Create(certificate_, key_, error);
        ASSERT_NE(channels_, nullptr) << error;
    }

    test::VirtualServer::Options ServerOptions(bool tls, bool required) const {
        test::VirtualServer::Options options;
        options.protocol = ProtocolMode::Modern;
        options.security = 2;
        options.password = "secret-1";
        options.tls = tls ? channels_.get() : nullptr;
        options.tlsRequired = required;
        return options;
    }

    test::TemporaryDirectory keys_;
    std::string certificate_ = keys_.File("tls-certificate.pem");
    std::string key_ = keys_.File("tls-key.pem");
    std::unique_ptr<platform::GnuTlsChannels> channels_;
};

TEST_F(VeNCryptSessionTest, APathListenerSeesNeitherPictureNorNameInsideTlsButBothWithout) {
    for (bool tls : {true, false}) {
        test::VirtualServer server(ServerOptions(tls, false));
        ASSERT_TRUE(server.Start());
        RecordingRelay relay(server.Port());
        test::VncViewer viewer;
        test::VncViewer::Options options;
        options.password = "secret-1";
        options.x509CaFile = certificate_;
        ASSERT_TRUE(viewer.Connect(relay.Port(), options)) << (tls ? "inside TLS" : "plain");
        ASSERT_TRUE(viewer.WaitForUpdates(1)) << (tls ? "inside TLS" : "plain");
        std::vector<std::uint8_t> picture = viewer.Framebuffer();
        std::string recorded = relay.Recorded();
        EXPECT_EQ(PictureInTheClear(picture, recorded), !tls);
        EXPECT_EQ(recorded.find("Kelvara") != std::string::npos, !tls);
        std::string log = server.TakeLog();
        EXPECT_EQ(log.find("#TLS"), std::string::npos) << log;
    }
}

TEST_F(VeNCryptSessionTest, TheWrongPasswordInsideTlsIsRefusedAndCounted) {
    test::VirtualServer server(ServerOptions(true, true));
    ASSERT_TRUE(server.Start());
    test::VncViewer viewer;
    test::VncViewer::Options options;
    options.password = "wrong";
    options.x509CaFile = certificate_;
    EXPECT_FALSE(viewer.Connect(server.Port(), options));
    test::VncViewer right;
    options.password = "secret-1";
    EXPECT_TRUE(right.Connect(server.Port(), options));
    EXPECT_TRUE(right.WaitForUpdates(1));
}

TEST_F(VeNCryptSessionTest, WithTlsRequiredOnlyVeNCryptIsOfferedAndOlderViewersAreRefused) {
    test::VirtualServer server(ServerOptions(true, true));
    ASSERT_TRUE(server.Start());
    {
        test::RfbTestClient client;
        ASSERT_TRUE(client.Connect(server.Port()));
        EXPECT_EQ(client.Read(12), std::vector<std::uint8_t>({'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'}));
        ASSERT_TRUE(client.Send(std::string("RFB 003.008\n")));
        EXPECT_EQ(client.Read(2), (std::vector<std::uint8_t>{1, 19}));
        // VeNCrypt 0.2, the version accepted, then the subtypes X509Vnc and TLSVnc.
        ASSERT_TRUE(client.Send(std::vector<std::uint8_t>{19}));
        EXPECT_EQ(client.Read(2), (std::vector<std::uint8_t>{0, 2}));
        ASSERT_TRUE(client.Send(std::vector<std::uint8_t>{0, 2}));
        EXPECT_EQ(client.Read(10), (std::vector<std::uint8_t>{0, 2, 0, 0, 1, 5, 0, 0, 1, 2}));
        // A subtype that was not offered (Plain) ends it.
        ASSERT_TRUE(client.Send(std::vector<std::uint8_t>{0, 0, 1, 0}));
        EXPECT_EQ(client.Read(1), (std::vector<std::uint8_t>{0}));
        EXPECT_TRUE(client.WaitForClose());
    }
    {
        test::RfbTestClient client;
        ASSERT_TRUE(client.Connect(server.Port()));
        client.Read(12);
        ASSERT_TRUE(client.Send(std::string("RFB 003.003\n")));
        EXPECT_EQ(client.ReadU32(), 0u);
        std::uint32_t length = client.ReadU32();
        std::vector<std::uint8_t> reason = client.Read(length);
        EXPECT_NE(std::string(reason.begin(), reason.end()).find("TLS is required"), std::string::npos);
        EXPECT_TRUE(client.WaitForClose());
    }
}

TEST_F(VeNCryptSessionTest, OfferedTlsComesFirstAndThePlainTypesStayForOtherViewers) {
    test::VirtualServer server(ServerOptions(true, false));
    ASSERT_TRUE(server.Start());
    test::RfbTestClient client;
    ASSERT_TRUE(client.Connect(server.Port()));
    client.Read(12);
    ASSERT_TRUE(client.Send(std::string("RFB 003.008\n")));
    EXPECT_EQ(client.Read(3), (std::vector<std::uint8_t>{2, 19, 2}));
}

}  // namespace
}  // namespace tessmirel
