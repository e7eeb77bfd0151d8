// The server spine over real loopback sockets: the version exchange, the registry and its
// observer, and stopping in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::VirtualServer;
using test::WaitUntil;

// Records the observer's calls; optionally adopts a socket from inside OnLastConnectionGone, as
// a reconnect does.
class RecordingObserver : public ServerObserver {
public:
    void OnConnectionAdded() override { Record("added"); }
    void OnLastConnectionGone(int socket) override {
        Record("gone:" + std::to_string(socket));
        if (onGone) onGone();
    }
    void OnRegistryEmpty() override { Record("empty"); }

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    std::function<void()> onGone;

private:
    void Record(std::string call) {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(std::move(call));
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

struct VersionCase {
    std::string reply;  // what the viewer answers (may be short or empty)
    std::string clientVersionLine;
    std::string classLine;  // "" when no line follows "#31"
};

class VersionExchangeTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionExchangeTest, PicksTheConnectionClassFromTheMinorVersion) {
    const VersionCase& c = GetParam();
    VirtualServer server;
    RecordingObserver observer;
    server.Server().SetObserver(&observer);
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    EXPECT_EQ(viewer.Read(12), std::vector<std::uint8_t>({'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '6', '\n'}));
    if (!c.reply.empty()) {
        ASSERT_TRUE(viewer.Send(c.reply));
    }
    // Closing our side ends the one receive of a short reply with what it got, and ends the
    // handshake after it, so the connection is registered (and removed) either way.
    viewer.ShutdownWrite();
    ASSERT_TRUE(WaitUntil([&] { return !observer.Calls().empty(); }));
    server.Stop();
    std::string log = server.TakeLog();
    std::string expected = "#31: Client Version:" + c.clientVersionLine + "\n" + c.classLine;
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    for (const char* other : {"#36: Use protocol version 3.3\n", "#38: Use protocol version 3.4 (UltraVNC)\n"}) {
        if (c.classLine != other) {
            EXPECT_EQ(log.find(other), std::string::npos) << log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, VersionExchangeTest,
    ::testing::Values(VersionCase{"RFB 003.003\n", "RFB 003.003", "#36: Use protocol version 3.3\n"},
                      VersionCase{"RFB 003.004\n", "RFB 003.004", "#38: Use protocol version 3.4 (UltraVNC)\n"},
                      VersionCase{"RFB 003.006\n", "RFB 003.006", ""},
                      VersionCase{"RFB 003.007\n", "RFB 003.007", ""},
                      VersionCase{"RFB 003.008\n", "RFB 003.008", ""},
                      VersionCase{"RFB 00", "RFB 003.006", ""},
                      VersionCase{"", "RFB 003.006", ""},
                      VersionCase{"RFB %s%n.%d\n", "RFB %s%n.%d", ""}));

TEST(RfbServerTest, LogBeginsWithTheVersionAndAddressLines) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    server.Stop();
    std::string log = server.TakeLog();
    ASSERT_EQ(log.rfind("# Tessmirel Server v1.4.1.0\n# ", 0), 0u) << log;
}

TEST(RfbServerTest, LastRemovalReportsTheSocketThenTheEmptyRegistry) {
    VirtualServer server;
    RecordingObserver observer;
    server.Server().SetObserver(&observer);
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    ASSERT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(server.WaitForConnections(1));
    viewer.Close();
    ASSERT_TRUE(WaitUntil([&] { return observer.Calls().size() == 3; }));
    std::vector<std::string> calls = observer.Calls();
    EXPECT_EQ(calls[0], "added");
    EXPECT_EQ(calls[1].rfind("gone:", 0), 0u);
    EXPECT_NE(calls[1], "gone:-1");
    EXPECT_EQ(calls[2], "empty");
    EXPECT_EQ(server.Server().ConnectionCount(), 0);
}

TEST(RfbServerTest, AConnectionAddedByTheFirstCallSkipsTheSecond) {
    VirtualServer server;
    RecordingObserver observer;
    server.Server().SetObserver(&observer);
    ASSERT_TRUE(server.Start());
    // The replacement viewer's side of the handshake runs on its own thread while the update
    // thread adopts the socket inside the observer.
    RfbTestClient replacement;
    std::thread replacementViewer;
    // Set once the observer has stored the viewer's thread: the handshake, and with it the third
    // call, may finish before the store does.
    std::atomic<bool> replacementStarted{false};
    observer.onGone = [&] {
        ASSERT_TRUE(replacement.Connect(server.Port()));
        replacementViewer = std::thread([&] { replacement.HandshakeNone("RFB 003.003\n"); });
        replacementStarted.store(true);
        // The listener adopts it on the accept thread; wait for the registration.
        server.WaitForConnections(1);
    };
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    ASSERT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(server.WaitForConnections(1));
    viewer.Close();
    ASSERT_TRUE(WaitUntil([&] { return replacementStarted.load() && observer.Calls().size() >= 3; }));
    replacementViewer.join();
    std::vector<std::string> calls = observer.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "added");
    EXPECT_EQ(calls[1].rfind("gone:", 0), 0u);
    EXPECT_EQ(calls[2], "added");
    server.Stop();
}

TEST(RfbServerTest, UpdatePassServesTheNewestConnectionFirst) {
    VirtualServer::Options options;
    options.frequency = 1000;
    VirtualServer server(options);
    ASSERT_TRUE(server.Start());
    RfbTestClient older, newer;
    ASSERT_TRUE(older.Connect(server.Port()));
    ASSERT_TRUE(older.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(newer.Connect(server.Port()));
    ASSERT_TRUE(newer.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(server.WaitForConnections(2));
    ASSERT_TRUE(older.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    ASSERT_TRUE(newer.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    // Once both have a whole update, a pass has just ended and the next is a second away: two
    // formats sent now are both pending when it begins, and it applies them in its own order.
    const std::size_t update = 16 + 240 * 320 * 2;
    ASSERT_EQ(newer.Read(update).size(), update);
    ASSERT_EQ(older.Read(update).size(), update);
    ASSERT_TRUE(older.SendSetPixelFormat(16, 11, 0, 31, 63, 31, 11, 5, 0));
    ASSERT_TRUE(newer.SendSetPixelFormat(16, 12, 0, 31, 63, 31, 11, 5, 0));
    ASSERT_EQ(older.Read(update, 5000).size(), update);
    server.Stop();
    std::string log = server.TakeLog();
    std::size_t olderLine = log.find("#6 bE=0 bPP16 d11");
    std::size_t newerLine = log.find("#6 bE=0 bPP16 d12");
    ASSERT_NE(olderLine, std::string::npos) << log;
    ASSERT_NE(newerLine, std::string::npos) << log;
    EXPECT_LT(newerLine, olderLine);
}

TEST(RfbServerTest, StopWithViewersAndAHandshakeInProgressReturnsPromptly) {
    VirtualServer server;
    RecordingObserver observer;
    server.Server().SetObserver(&observer);
    ASSERT_TRUE(server.Start());
    RfbTestClient connected, stalled;
    ASSERT_TRUE(connected.Connect(server.Port()));
    ASSERT_TRUE(connected.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(server.WaitForConnections(1));
    // This one reads the server's version and then says nothing: its handshake waits.
    ASSERT_TRUE(stalled.Connect(server.Port()));
    ASSERT_EQ(stalled.Read(12).size(), 12u);

    auto begin = std::chrono::steady_clock::now();
    server.Stop();
    auto took = std::chrono::steady_clock::now() - begin;
    // Without shutting the sockets down, Stop would wait out the reader's 5-second wait and the
    // stalled handshake for ever.
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(server.Server().ConnectionCount(), 0);
    EXPECT_TRUE(connected.WaitForClose());
    EXPECT_TRUE(stalled.WaitForClose());
    // A stop is no removal: the observer heard only of the addition.
    EXPECT_EQ(observer.Calls(), std::vector<std::string>{"added"});
}

TEST(RfbServerTest, APortAlreadyTakenIsReportedAndStopStillWorks) {
    test::TestListener occupier;
    VirtualServer server;
    server.Server().Start(occupier.Port() - 5900, 0, 1, "", 20, "Kelvara", 0);
    ASSERT_TRUE(WaitUntil([&] { return server.MessageBoxes().Count("Could not bind socket") == 1; }));
    EXPECT_TRUE(server.Server().IsRunning());
    auto boxes = server.MessageBoxes().Boxes();
    EXPECT_EQ(boxes.back().title, "Tessmirel");
    EXPECT_EQ(boxes.back().icon, platform::MessageIcon::None);
    EXPECT_TRUE(server.Server().Stop());
    EXPECT_FALSE(server.Server().IsRunning());
}

TEST(RfbServerTest, StartAfterStopListensAgainOnTheSamePort) {
    std::uint16_t port = test::FreePort();
    VirtualServer server;
    for (int round = 0; round < 2; ++round) {
        server.Server().Start(port - 5900, 0, 1, "", 20, "Kelvara", 0);
        ASSERT_TRUE(WaitUntil([&] { return server.Server().ListeningPort() == port; }));
        RfbTestClient viewer;
        ASSERT_TRUE(viewer.Connect(port));
        EXPECT_EQ(viewer.Read(12).size(), 12u);
        server.Server().Stop();
    }
    std::string log = server.TakeLog();
    std::size_t first = log.find("# Tessmirel Server v1.4.1.0\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("# Tessmirel Server v1.4.1.0\n", first + 1), std::string::npos);
    EXPECT_EQ(server.MessageBoxes().Boxes().size(), 0u);
}

TEST(RfbServerTest, AViewerResetBeforeAcceptDoesNotEndListening) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    for (int i = 0; i < 3; ++i) {
        RfbTestClient gone;
        ASSERT_TRUE(gone.Connect(server.Port()));
        gone.Close();
    }
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    EXPECT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
}

TEST(RfbServerTest, AViewerWithoutAScreenSourceIsRefused) {
    VirtualServer server;
    platform::VirtualScreenSwitches switches;
    switches.noScreenContext = true;
    server.Device().SetSwitches(switches);
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    EXPECT_TRUE(viewer.WaitForClose());
    EXPECT_EQ(server.Server().ConnectionCount(), 0);
    server.Stop();
    std::string log = server.TakeLog();
    EXPECT_NE(log.find("#FB RawFrameBuffer not supported!\n"), std::string::npos);
    EXPECT_NE(log.find("#FB DevCpyFrameBuffer not supported!\n"), std::string::npos);
    EXPECT_EQ(log.find("#31"), std::string::npos);
}

}  // namespace
}  // namespace tessmirel
