// Connecting out: the repeater block, the failures, the hand-over to the server, and the
// reconnect that the last outgoing connection's end starts on the update thread.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/ConnectToViewer.h"
#include "settings/ServerSettings.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualServer.h"
#include "tests/support/VncViewer.h"

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::TestListener;
using test::VirtualServer;

class ConnectToViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.display = -5900;
        settings.encoding = 0;
        settings.security = 1;
        settings.frequency = 20;
        settings.name = "Kelvara";
        settings.viewerIP = "127.0.0.1";
    }

    bool Connect() {
        return ConnectToViewer(settings, server.Server(), server.Log(), server.MessageBoxes(), 0);
    }

    VirtualServer server;
    ServerSettings settings{server.Platform()};
};

struct RepeaterCase {
    std::int32_t repeaterId;
    std::string idText;  // "" when no block is sent
};

class RepeaterBlockTest : public ConnectToViewerTest,
                          public ::testing::WithParamInterface<RepeaterCase> {};

TEST_P(RepeaterBlockTest, SendsTheIdentifierBlockOnlyForPositiveIdentifiers) {
    TestListener repeater;
    settings.viewerPort = repeater.Port();
    settings.repeaterId = GetParam().repeaterId;
    std::thread connecting([&] { EXPECT_TRUE(Connect()); });
    RfbTestClient peer;
    int accepted = repeater.Accept();
    ASSERT_GE(accepted, 0);
    peer.Adopt(accepted);
    const std::string& id = GetParam().idText;
    if (!id.empty()) {
        std::vector<std::uint8_t> block = peer.Read(250);
        ASSERT_EQ(block.size(), 250u);
        EXPECT_EQ(std::string(block.begin(), block.begin() + id.size()), id);
        for (std::size_t i = id.size(); i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;
    }
    std::vector<std::uint8_t> version = peer.Read(12);
    EXPECT_EQ(std::string(version.begin(), version.end()), "RFB 003.006\n");
    peer.Send(std::string("RFB 003.003\n"));
    EXPECT_EQ(peer.ReadU32(), 1u);
    peer.Close();
    connecting.join();
    EXPECT_TRUE(server.Server().IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Identifiers, RepeaterBlockTest,
                         ::testing::Values(RepeaterCase{12, "ID:12"}, RepeaterCase{0, ""},
                                           RepeaterCase{-5, ""},
                                           RepeaterCase{2147483647, "ID:2147483647"}));

TEST_F(ConnectToViewerTest, StartsAStoppedServerSoItsListenerRunsToo) {
    TestListener viewer;
    settings.viewerPort = viewer.Port();
    ASSERT_FALSE(server.Server().IsRunning());
    std::thread connecting([&] { Connect(); });
    RfbTestClient peer;
    peer.Adopt(viewer.Accept());
    EXPECT_EQ(peer.Read(12).size(), 12u);
    peer.Close();
    connecting.join();
    ASSERT_TRUE(server.Server().IsRunning());
    ASSERT_TRUE(test::WaitUntil([&] { return server.Port() != 0; }));
    RfbTestClient incoming;
    ASSERT_TRUE(incoming.Connect(server.Port()));
    EXPECT_TRUE(incoming.HandshakeNone("RFB 003.003\n"));
}

TEST_F(ConnectToViewerTest, FailedAttemptsShowTheErrorBoxAndKeepServing) {
    ASSERT_TRUE(server.Start());
    RfbTestClient other;
    ASSERT_TRUE(other.Connect(server.Port()));
    ASSERT_TRUE(other.HandshakeNone("RFB 003.003\n"));
    TestListener listening;
    std::uint16_t nobody = test::FreePort();
    struct Attempt {
        std::string viewerIP;
        std::int32_t port;
    };
    const Attempt attempts[] = {
        {"", listening.Port()},
        {"127.0.0.1", 0},
        {"localhost", listening.Port()},
        {"127.0.0.1", nobody},
        // Longer than any address: refused rather than cut into one that connects.
        {"127.0.0.1" + std::string(31, ' '), listening.Port()},
    };
    for (const Attempt& attempt : attempts) {
        settings.viewerIP = attempt.viewerIP;
        settings.viewerPort = attempt.port;
        EXPECT_FALSE(Connect()) << "'" << attempt.viewerIP << "':" << attempt.port;
    }
    EXPECT_EQ(listening.Accept(100), -1);
    auto boxes = server.MessageBoxes().Boxes();
    ASSERT_EQ(boxes.size(), std::size(attempts));
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, "Failed to open connection!");
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.icon, platform::MessageIcon::Error);
    }
    // The viewer that was already there is still served.
    ASSERT_TRUE(other.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    EXPECT_EQ(other.Read(16).size(), 16u);
    server.Stop();
    std::string log = server.TakeLog();
    std::size_t count = 0;
    for (std::size_t at = log.find("#102 Connection failed!\n"); at != std::string::npos;
         at = log.find("#102 Connection failed!\n", at + 1))
        ++count;
    EXPECT_EQ(count, std::size(attempts));
    EXPECT_NE(log.find("#100 Start connecting out\n"), std::string::npos);
}

// Does what the shell does when the outgoing connection was the last to go: reconnects, on the
// thread that tells it. `beforeReconnect` runs first, so a test can put a stop in between.
class ReconnectingObserver final : public ServerObserver {
public:
    ReconnectingObserver(ServerSettings& settings, VirtualServer& server) : settings_(settings), server_(server) {}
    void OnConnectionAdded() override {}
    void OnRegistryEmpty() override {}
    void OnLastConnectionGone(int) override {
        gone = true;
        if (beforeReconnect) beforeReconnect();
        reconnected = ReconnectToViewer(settings_, server_.Server(), server_.Log(), server_.MessageBoxes());
        finished = true;
    }
    std::function<void()> beforeReconnect;
    std::atomic<bool> gone{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> reconnected{false};

private:
    ServerSettings& settings_;
    VirtualServer& server_;
};

// The outgoing viewer, connected and then leaving, so that the reconnect begins.
void ConnectOutAndLeave(TestListener& viewer, const std::function<bool()>& connect) {
    std::thread connecting([&] { EXPECT_TRUE(connect()); });
    RfbTestClient peer;
    peer.Adopt(viewer.Accept());
    EXPECT_TRUE(peer.HandshakeNone("RFB 003.003\n"));
    connecting.join();
    peer.Close();
}

TEST_F(ConnectToViewerTest, AReconnectThatMeetsAStopLeavesTheServerStopped) {
    ASSERT_TRUE(server.Start());
    TestListener viewer;
    settings.viewerPort = viewer.Port();
    ReconnectingObserver observer(settings, server);
    // The stop begins after the server decided to reconnect and before the reconnect runs.
    observer.beforeReconnect = [&] { test::WaitUntil([&] { return !server.Server().IsRunning(); }, 20000); };
    server.Server().SetObserver(&observer);
    ConnectOutAndLeave(viewer, [&] { return Connect(); });
    ASSERT_TRUE(test::WaitUntil([&] { return observer.gone.load(); }, 20000));
    server.Stop();
    EXPECT_TRUE(observer.finished);
    EXPECT_FALSE(observer.reconnected);
    EXPECT_FALSE(server.Server().IsRunning());
    EXPECT_EQ(viewer.Accept(100), -1);
}

// A listener whose queue is full: the system drops further connection requests, so a connect to
// it waits as it would for a host that never answers. Invalid when the queue would not fill.
class UnansweringListener {
public:
    UnansweringListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 8; ++i) {
            int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            fillers_.push_back(client);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), size);
            pollfd entry{client, POLLOUT, 0};
            if (::poll(&entry, 1, 300) == 0) {
                full_ = true;
                return;
            }
        }
    }
    ~UnansweringListener() {
        for (int client : fillers_) ::close(client);
        if (listener_ >= 0) ::close(listener_);
    }
    bool Full() const { return full_; }
    std::uint16_t Port() const { return port_; }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

TEST_F(ConnectToViewerTest, AReconnectToAHostThatNeverAnswersEndsWithTheStop) {
    UnansweringListener nobody;
    if (!nobody.Full()) GTEST_SKIP() << "this system answers every connection request";
    ASSERT_TRUE(server.Start());
    TestListener viewer;
    settings.viewerPort = viewer.Port();
    ReconnectingObserver observer(settings, server);
    // The address to reconnect to is now one that never answers.
    observer.beforeReconnect = [&] { settings.viewerPort = nobody.Port(); };
    server.Server().SetObserver(&observer);
    ConnectOutAndLeave(viewer, [&] { return Connect(); });
    ASSERT_TRUE(test::WaitUntil([&] { return observer.gone.load(); }, 20000));
    // The second "#100" is the reconnect's: from then on it is connecting.
    auto reconnecting = [&] {
        const std::string log = test::ReadFile(server.Log().BuildPath());
        const std::size_t first = log.find("#100 Start connecting out\n");
        return first != std::string::npos && log.find("#100 Start connecting out\n", first + 1) != std::string::npos;
    };
    ASSERT_TRUE(test::WaitUntil(reconnecting, 20000));
    const auto stopping = std::chrono::steady_clock::now();
    server.Stop();
    // The system's own connect timeout is over two minutes; the stop does not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(60));
    EXPECT_TRUE(observer.finished);
    EXPECT_FALSE(observer.reconnected);
    EXPECT_TRUE(server.MessageBoxes().Boxes().empty());
    EXPECT_NE(server.TakeLog().find("#102 Connection failed!\n"), std::string::npos);
}

}  // namespace
}  // namespace tessmirel

namespace tessmirel {
namespace {

// A repeater that pairs a server and a viewer by the identifier each names in a 250-byte block
// (the server's read in one receive), then relays bytes both ways until either side leaves.
class PairingRepeater {
public:
    PairingRepeater() : thread_([this] { Run(); }) {}
    ~PairingRepeater() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t ServerPort() const { return servers_.Port(); }
    std::uint16_t ViewerPort() const { return viewers_.Port(); }
    std::string ServerBlock() {
        std::lock_guard<std::mutex> hold(lock_);
        return serverBlock_;
    }

private:
    void Run() {
        int server = servers_.Accept(10000);
        if (server < 0) return;
        char block[250] = {};
        long got = ::recv(server, block, sizeof block, 0);
        {
            std::lock_guard<std::mutex> hold(lock_);
            serverBlock_.assign(block, got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        int viewer = viewers_.Accept(10000);
        if (viewer < 0) {
            ::close(server);
            return;
        }
        ::send(viewer, "RFB 000.000\n", 12, MSG_NOSIGNAL);
        char viewerBlock[250] = {};
        test::RfbTestClient reader;
        reader.Adopt(viewer);
        reader.ReadExact(viewerBlock, sizeof viewerBlock);
        if (std::strcmp(viewerBlock, block) == 0) Relay(server, viewer);
        ::close(server);
    }

    void Relay(int a, int b) {
        char buffer[65536];
        while (!stop_) {
            pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (poll(ends, 2, 100) < 0) return;
            for (int i = 0; i < 2; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                long n = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                if (::send(ends[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
            }
        }
    }

    test::TestListener servers_;
    test::TestListener viewers_;
    std::mutex lock_;
    std::string serverBlock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(ConnectToViewerTest, AViewerMeetsTheServerThroughARepeaterByIdentifier) {
    server.Device().FillRect(0, 0, 240, 320, 0x07E0);
    PairingRepeater repeater;
    settings.viewerPort = repeater.ServerPort();
    settings.repeaterId = 12;
    std::thread connecting([&] { EXPECT_TRUE(Connect()); });
    test::VncViewer viewer;
    test::VncViewer::Options options;
    options.repeaterId = 12;
    ASSERT_TRUE(viewer.Connect(repeater.ViewerPort(), options));
    connecting.join();
    EXPECT_EQ(repeater.ServerBlock(), std::string("ID:12") + std::string(245, '\0'));
    ASSERT_TRUE(viewer.WaitForUpdates(1));
    std::vector<std::uint8_t> frame = viewer.Framebuffer();
    ASSERT_EQ(frame.size(), 240u * 320u * 4u);
    // Pure green in RGB565 is full 8-bit green (0xFF) in a 32-bit viewer: the widened channel
    // repeats its bits.
    EXPECT_EQ(frame[1], 0xFF);
    EXPECT_EQ(frame[0], 0x00);
    EXPECT_EQ(frame[2], 0x00);
}

}  // namespace
}  // namespace tessmirel
