// Connecting out: the repeater block, the failures, and the hand-over to the server.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "server/ConnectToViewer.h"
#include "settings/ServerSettings.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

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

}  // namespace
}  // namespace tessmirel
