// The modern protocol's version exchange and security step, byte for byte: 3.8 and 3.7 choose
// from the security-type list, 3.3 and the 3.4 dialect are greeted as in the classic protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

extern "C" void rfbClientEncryptBytes(unsigned char* bytes, char* passwd);

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::VirtualServer;
using Bytes = std::vector<std::uint8_t>;

VirtualServer::Options Modern(std::int32_t security, const std::string& password = "") {
    VirtualServer::Options options;
    options.protocol = ProtocolMode::Modern;
    options.security = security;
    options.password = password;
    return options;
}

// RGB565 16/16, little-endian, true colour: the frame's own format.
const Bytes kFrameFormat = {0x10, 0x10, 0x00, 0x01, 0x00, 0x1F, 0x00, 0x3F,
                            0x00, 0x1F, 0x0B, 0x05, 0,    0,    0,    0};

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        for (std::uint8_t byte : part) joined.push_back(byte);
    return joined;
}

Bytes ServerInitOf(const Bytes& format) {
    return Joined(
        {{0x00, 0xF0, 0x01, 0x40}, format, {0, 0, 0, 7, 'K', 'e', 'l', 'v', 'a', 'r', 'a'}});
}

bool Greet(RfbTestClient& viewer, VirtualServer& server, const std::string& version) {
    if (!viewer.Connect(server.Port())) return false;
    if (viewer.Read(12) != Bytes{'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'})
        return false;
    return viewer.Send(version);
}

Bytes Encrypted(Bytes challenge, std::string password) {
    rfbClientEncryptBytes(challenge.data(), password.data());
    return challenge;
}

TEST(ModernHandshakeTest, Version38ChoosesNoneGetsResultThenServerInitInTheFramesFormat) {
    VirtualServer server(Modern(1));
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(Greet(viewer, server, "RFB 003.008\n"));
    EXPECT_EQ(viewer.Read(2), (Bytes{1, 1}));
    ASSERT_TRUE(viewer.Send(Bytes{1}));
    EXPECT_EQ(viewer.Read(4), (Bytes{0, 0, 0, 0}));
    ASSERT_TRUE(viewer.Send(Bytes{1}));
    EXPECT_EQ(viewer.Read(ServerInitOf(kFrameFormat).size()), ServerInitOf(kFrameFormat));
    const std::string log = server.TakeLog();
    EXPECT_NE(log.find("#31: Client Version:RFB 003.008\n#37: Use protocol version 3.8\n"),
              std::string::npos);
}

TEST(ModernHandshakeTest, Version37ChoosesNoneWithoutAResultWord) {
    VirtualServer server(Modern(1));
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(Greet(viewer, server, "RFB 003.007\n"));
    EXPECT_EQ(viewer.Read(2), (Bytes{1, 1}));
    ASSERT_TRUE(viewer.Send(Bytes{1}));
    ASSERT_TRUE(viewer.Send(Bytes{1}));  // ClientInit follows the choice at once
    EXPECT_EQ(viewer.Read(ServerInitOf(kFrameFormat).size()), ServerInitOf(kFrameFormat));
}

struct PasswordCase {
    const char* name;
    std::string version;
    std::string viewerPassword;
    Bytes afterResponse;  // what the viewer reads next
    bool served;
};

class ModernPasswordTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(ModernPasswordTest, VncAuthenticationResultAndReason) {
    const PasswordCase& c = GetParam();
    VirtualServer server(Modern(2, "secret"));
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(Greet(viewer, server, c.version));
    EXPECT_EQ(viewer.Read(2), (Bytes{1, 2}));
    ASSERT_TRUE(viewer.Send(Bytes{2}));
    const Bytes challenge = viewer.Read(16);
    ASSERT_EQ(challenge.size(), 16u);
    ASSERT_TRUE(viewer.Send(Encrypted(challenge, c.viewerPassword)));
    EXPECT_EQ(viewer.Read(c.afterResponse.size()), c.afterResponse);
    if (c.served) {
        ASSERT_TRUE(viewer.Send(Bytes{1}));
        EXPECT_EQ(viewer.Read(ServerInitOf(kFrameFormat).size()), ServerInitOf(kFrameFormat));
    } else {
        EXPECT_TRUE(viewer.WaitForClose());
    }
}

Bytes FailedWithReason(const std::string& reason) {
    return Joined({{0, 0, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(reason.size())},
                   Bytes(reason.begin(), reason.end())});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModernPasswordTest,
    ::testing::Values(PasswordCase{"Right38", "RFB 003.008\n", "secret", {0, 0, 0, 0}, true},
                      PasswordCase{"Right37", "RFB 003.007\n", "secret", {0, 0, 0, 0}, true},
                      PasswordCase{"Wrong38HasAReason", "RFB 003.008\n", "guess",
                                   FailedWithReason("Authentication failed"), false},
                      PasswordCase{
                          "Wrong37HasNoReason", "RFB 003.007\n", "guess", {0, 0, 0, 1}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ModernHandshakeTest, ATypeThatWasNotOfferedFailsWithAReasonIn38) {
    VirtualServer server(Modern(2, "secret"));
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(Greet(viewer, server, "RFB 003.008\n"));
    EXPECT_EQ(viewer.Read(2), (Bytes{1, 2}));
    // None, where only a password is offered: never a way past the password.
    ASSERT_TRUE(viewer.Send(Bytes{1}));
    const Bytes expected = FailedWithReason("Security type not offered");
    EXPECT_EQ(viewer.Read(expected.size()), expected);
    EXPECT_TRUE(viewer.WaitForClose());
}

TEST(ModernHandshakeTest, OlderAnswersAreGreetedAsInTheClassicProtocol) {
    VirtualServer server(Modern(1));
    ASSERT_TRUE(server.Start());
    for (const std::string version :
         {"RFB 003.003\n", "RFB 003.004\n", "RFB 003.005\n", "RFB 003.889\n"}) {
        RfbTestClient viewer;
        ASSERT_TRUE(Greet(viewer, server, version));
        // The server names the type in a 32-bit word, and ServerInit has the classic format.
        EXPECT_EQ(viewer.Read(4), (Bytes{0, 0, 0, 1})) << version;
        ASSERT_TRUE(viewer.Send(Bytes{1}));
        const Bytes init = viewer.Read(31);
        ASSERT_EQ(init.size(), 31u) << version;
        EXPECT_EQ(Bytes(init.begin() + 4, init.begin() + 20),
                  (Bytes{0x10, 0x0F, 0x00, 0x01, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x1F, 0x0B, 0x06, 0,
                         0, 0, 0}))
            << version;
    }
    const std::string log = server.TakeLog();
    EXPECT_NE(
        log.find("#31: Client Version:RFB 003.004\n#38: Use protocol version 3.4 (UltraVNC)\n"),
        std::string::npos);
    EXPECT_NE(log.find("#31: Client Version:RFB 003.005\n#36: Use protocol version 3.3\n"),
              std::string::npos);
}

// A 3.4 viewer keeps its dialect in the modern protocol: file transfer answers, then the
// dialect's whole-screen updates in the classic format.
TEST(ModernHandshakeTest, The34DialectKeepsFileTransferAndItsUpdates) {
    VirtualServer server(Modern(1));
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(Greet(viewer, server, "RFB 003.004\n"));
    EXPECT_EQ(viewer.Read(4), (Bytes{0, 0, 0, 1}));
    ASSERT_TRUE(viewer.Send(Bytes{1}));
    ASSERT_EQ(viewer.Read(31).size(), 31u);
    // The drive list: type 7, directory request, "list drives".
    ASSERT_TRUE(viewer.Send(Bytes{7, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(viewer.Read(17), (Bytes{7, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 5, 'C', ':', 'l', 0, 0}));
    // The answer enables updates: a whole screen of 16-bit Raw pixels in one rectangle.
    EXPECT_EQ(viewer.Read(16), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0x00, 0xF0, 0x01, 0x40, 0, 0, 0, 0}));
    EXPECT_EQ(viewer.Read(240 * 320 * 2).size(), 240u * 320u * 2u);
    const std::string log = server.TakeLog();
    EXPECT_NE(log.find("#VNCv3_6 -> Sending FB Update!\n"), std::string::npos);
}

TEST(ModernHandshakeTest, A38AnswerSplitOverTwoSegmentsIsStill38) {
    VirtualServer server(Modern(1));
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(Greet(viewer, server, "RFB 003"));
    ASSERT_TRUE(viewer.SilentFor(50));
    ASSERT_TRUE(viewer.Send(std::string(".008\n")));
    EXPECT_EQ(viewer.Read(2), (Bytes{1, 1}));
}

TEST(ModernHandshakeTest, ClassicIsTheDefaultAndAnnounces36) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    EXPECT_EQ(viewer.Read(12),
              (Bytes{'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '6', '\n'}));
    ASSERT_TRUE(viewer.Send(std::string("RFB 003.008\n")));
    EXPECT_EQ(viewer.Read(4), (Bytes{0, 0, 0, 1}));
}

}  // namespace
}  // namespace tessmirel
