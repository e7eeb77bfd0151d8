// Handshakes run in parallel, off the accept thread: silent or slow peers hold up no viewer, each
// handshake has a deadline, the number of handshakes and connections is bounded, and Stop ends
// every handshake in progress.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::VirtualServer;
using test::WaitUntil;
using Clock = std::chrono::steady_clock;

// Generous: on an idle machine a viewer is served in milliseconds; this bound only catches a
// viewer that waits for another's handshake (which would take the full deadline).
constexpr int kPromptMilliseconds = 5000;

// A viewer through the whole handshake and its first update: true when a FramebufferUpdate
// header arrived within the bound.
bool ServedPromptly(std::uint16_t port, RfbTestClient& viewer) {
    if (!viewer.Connect(port, kPromptMilliseconds)) return false;
    if (!viewer.HandshakeNone("RFB 003.003\n")) return false;
    viewer.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0);
    viewer.SendUpdateRequest(false, 240, 320);
    std::vector<std::uint8_t> header = viewer.Read(4, kPromptMilliseconds);
    return header == std::vector<std::uint8_t>{0, 0, 0, 1};
}

// Connections that open TCP and then send nothing, each waiting in its handshake. They come
// from 127.0.1.x, a few from each address, within the share of handshakes one address may hold.
std::vector<std::unique_ptr<RfbTestClient>> OpenSilent(std::uint16_t port, int count) {
    std::vector<std::unique_ptr<RfbTestClient>> silent;
    for (int i = 0; i < count; ++i) {
        silent.push_back(std::make_unique<RfbTestClient>());
        const std::string source = "127.0.1." + std::to_string(1 + i / 4);
        EXPECT_TRUE(silent.back()->ConnectFrom(source.c_str(), port));
    }
    return silent;
}

// `count` silent connections from the one address `source`.
std::vector<std::unique_ptr<RfbTestClient>> OpenSilentFrom(const char* source, std::uint16_t port, int count) {
    std::vector<std::unique_ptr<RfbTestClient>> silent;
    for (int i = 0; i < count; ++i) {
        silent.push_back(std::make_unique<RfbTestClient>());
        EXPECT_TRUE(silent.back()->ConnectFrom(source, port));
    }
    return silent;
}

// The server's version arrived: the handshake of this connection is under way.
bool HandshakeUnderWay(RfbTestClient& peer) { return peer.Read(12).size() == 12; }

TEST(ParallelHandshakeTest, SilentConnectionsLeaveANewViewerServedPromptly) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<RfbTestClient>> silent = OpenSilent(server.Port(), 1);
    RfbTestClient first;
    auto begin = Clock::now();
    EXPECT_TRUE(ServedPromptly(server.Port(), first));
    auto firstTook = Clock::now() - begin;

    std::vector<std::unique_ptr<RfbTestClient>> more = OpenSilent(server.Port(), 50);
    RfbTestClient second;
    begin = Clock::now();
    EXPECT_TRUE(ServedPromptly(server.Port(), second));
    auto secondTook = Clock::now() - begin;
    RecordProperty("first_viewer_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(firstTook).count()));
    RecordProperty("viewer_after_51_silent_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(secondTook).count()));

    // The silent ones are still open, each in its handshake, none closed for the others' sake.
    EXPECT_TRUE(HandshakeUnderWay(*silent.front()));
    EXPECT_TRUE(silent.front()->SilentFor(20));
    for (auto& peer : more) EXPECT_TRUE(HandshakeUnderWay(*peer));
    EXPECT_EQ(server.Server().ConnectionCount(), 2);
}

// Where a peer stops answering: the deadline covers the whole handshake, not one step of it.
struct StallCase {
    const char* name;
    std::int32_t security;
    bool sendVersion;
};

// Stable test names: the case's name, not its bytes.
void PrintTo(const StallCase& stall, std::ostream* out) { *out << stall.name; }

class HandshakeDeadlineTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(HandshakeDeadlineTest, APeerThatStallsIsClosedAtTheDeadlineAndLogged) {
    VirtualServer::Options options;
    options.security = GetParam().security;
    options.password = "secret";
    VirtualServer server(options);
    HandshakeLimits limits;
    limits.deadline = std::chrono::milliseconds(300);
    server.Server().SetHandshakeLimits(limits);
    ASSERT_TRUE(server.Start());

    RfbTestClient peer;
    ASSERT_TRUE(peer.Connect(server.Port()));
    ASSERT_TRUE(HandshakeUnderWay(peer));
    if (GetParam().sendVersion) {
        ASSERT_TRUE(peer.Send(std::string("RFB 003.003\n")));
        EXPECT_EQ(peer.ReadU32(), static_cast<std::uint32_t>(GetParam().security));
    }
    // Well before the 30-second default, and far beyond the 300 ms asked for.
    EXPECT_TRUE(peer.WaitForClose(5000));
    // Closed, registered as a failed connection and removed by the next pass.
    EXPECT_TRUE(WaitUntil([&] { return server.Server().ConnectionCount() == 0; }));
    server.Stop();
    std::string log = server.TakeLog();
    EXPECT_NE(log.find("# Handshake not finished within 300 ms: connection closed\n"), std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Stalls, HandshakeDeadlineTest,
                         ::testing::Values(StallCase{"SilentFromTheStart", 1, false},
                                           StallCase{"NoPasswordResponse", 2, true},
                                           StallCase{"NoClientInit", 1, true}),
                         [](const ::testing::TestParamInfo<StallCase>& stall) { return stall.param.name; });

TEST(ParallelHandshakeTest, TheDeadlineEndsWithTheHandshake) {
    VirtualServer server;
    HandshakeLimits limits;
    limits.deadline = std::chrono::milliseconds(200);
    server.Server().SetHandshakeLimits(limits);
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    ASSERT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    // Three deadlines later the served viewer is still open and still served.
    EXPECT_TRUE(viewer.SilentFor(600));
    viewer.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0);
    viewer.SendUpdateRequest(false, 240, 320);
    EXPECT_EQ(viewer.Read(4), (std::vector<std::uint8_t>{0, 0, 0, 1}));
    server.Stop();
    EXPECT_EQ(server.TakeLog().find("# Handshake not finished"), std::string::npos);
}

TEST(ParallelHandshakeTest, AViewerOverTheHandshakeLimitIsClosedAtOnceAndLogged) {
    VirtualServer server;
    HandshakeLimits limits;
    limits.handshakes = 2;
    server.Server().SetHandshakeLimits(limits);
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<RfbTestClient>> silent = OpenSilent(server.Port(), 2);
    for (auto& peer : silent) ASSERT_TRUE(HandshakeUnderWay(*peer));

    RfbTestClient over;
    ASSERT_TRUE(over.Connect(server.Port()));
    // Closed without even the server's version.
    EXPECT_TRUE(over.Read(12, 5000).empty());
    // A handshake that ends frees its place.
    silent.front()->Close();
    EXPECT_TRUE(WaitUntil([&] {
        RfbTestClient viewer;
        return viewer.Connect(server.Port()) && viewer.HandshakeNone("RFB 003.003\n");
    }));
    server.Stop();
    std::string log = server.TakeLog();
    EXPECT_NE(log.find("# Too many handshakes in progress (limit 2): viewer refused\n"), std::string::npos)
        << log;
}

TEST(ParallelHandshakeTest, AViewerOverTheConnectionLimitIsClosedAtOnceAndLogged) {
    VirtualServer server;
    HandshakeLimits limits;
    limits.connections = 2;
    server.Server().SetHandshakeLimits(limits);
    ASSERT_TRUE(server.Start());
    RfbTestClient first, second, over;
    ASSERT_TRUE(first.Connect(server.Port()));
    ASSERT_TRUE(first.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(second.Connect(server.Port()));
    ASSERT_TRUE(second.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(server.WaitForConnections(2));

    ASSERT_TRUE(over.Connect(server.Port()));
    EXPECT_TRUE(over.Read(12, 5000).empty());
    EXPECT_EQ(server.Server().ConnectionCount(), 2);
    // The two viewers are served as before.
    first.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0);
    first.SendUpdateRequest(false, 240, 320);
    EXPECT_EQ(first.Read(4), (std::vector<std::uint8_t>{0, 0, 0, 1}));
    server.Stop();
    std::string log = server.TakeLog();
    EXPECT_NE(log.find("# Too many connections (limit 2): viewer refused\n"), std::string::npos) << log;
}

TEST(ParallelHandshakeTest, StopWithManyHandshakesInProgressReturnsPromptly) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<RfbTestClient>> silent = OpenSilent(server.Port(), 20);
    for (auto& peer : silent) ASSERT_TRUE(HandshakeUnderWay(*peer));

    auto begin = Clock::now();
    server.Stop();
    // The handshakes' deadline is 30 s; only shutting their sockets down ends them sooner.
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(3));
    EXPECT_EQ(server.Server().ConnectionCount(), 0);
    for (auto& peer : silent) EXPECT_TRUE(peer->WaitForClose());
    // Stopped, the server takes no socket on.
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    EXPECT_TRUE(ServedPromptly(server.Port(), viewer));
}

TEST(ParallelHandshakeTest, OneAddressHoldsOnlyItsShareOfTheHandshakePlaces) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    // As many silent sockets as there are handshake places, all from one address.
    std::vector<std::unique_ptr<RfbTestClient>> silent = OpenSilentFrom("127.0.0.2", server.Port(), 64);
    int underWay = 0;
    for (auto& peer : silent) underWay += HandshakeUnderWay(*peer) ? 1 : 0;
    EXPECT_EQ(underWay, HandshakeLimits{}.perAddress);

    // Another address still gets in.
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.ConnectFrom("127.0.0.3", server.Port()));
    EXPECT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    server.Stop();
    std::string log = server.TakeLog();
    EXPECT_NE(log.find("# Too many handshakes from one address (limit 8): viewer from 127.0.0.2 refused\n"),
              std::string::npos)
        << log;
    // The 56 refusals are told in a few lines with their count, not one line each.
    std::size_t lines = 0;
    for (std::size_t at = log.find("# Too many handshakes from one address"); at != std::string::npos;
         at = log.find("# Too many handshakes from one address", at + 1))
        ++lines;
    EXPECT_GE(lines, 2u);
    EXPECT_LT(lines, 10u);
}

TEST(ParallelHandshakeTest, AdoptSocketReturnsBeforeTheHandshake) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    test::TestListener viewerSide;
    platform::Socket outgoing = platform::Socket::CreateTcp();
    ASSERT_TRUE(outgoing.Connect(0x7F000001, viewerSide.Port()));
    RfbTestClient viewer;
    viewer.Adopt(viewerSide.Accept());
    // The peer has not answered yet: a call that ran the handshake would not return here.
    auto begin = Clock::now();
    server.Server().AdoptSocket(std::move(outgoing));
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2));
    EXPECT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    EXPECT_TRUE(server.WaitForConnections(1));
}

TEST(ParallelHandshakeTest, ASocketAdoptedWhileStoppedIsClosed) {
    VirtualServer server;
    test::TestListener viewerSide;
    platform::Socket outgoing = platform::Socket::CreateTcp();
    ASSERT_TRUE(outgoing.Connect(0x7F000001, viewerSide.Port()));
    RfbTestClient viewer;
    viewer.Adopt(viewerSide.Accept());
    server.Server().AdoptSocket(std::move(outgoing));
    EXPECT_TRUE(viewer.WaitForClose());
    EXPECT_EQ(server.Server().ConnectionCount(), 0);
}

}  // namespace
}  // namespace tessmirel
