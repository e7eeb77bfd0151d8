// The security handshake and ServerInit, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "crypto/DesCipher.h"
#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

extern "C" void rfbClientEncryptBytes(unsigned char* bytes, char* passwd);

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::VirtualServer;

std::vector<std::uint8_t> Response(std::vector<std::uint8_t> challenge, std::string password) {
    if (password.empty()) {
        // libvncclient refuses to encrypt with an empty password; the key is eight zero bytes,
        // for which the mirrored and the standard DES agree.
        DesCipher cipher;
        const std::uint8_t zeroKey[8] = {};
        cipher.SetKey(zeroKey, DesCipher::kEncrypt);
        cipher.ProcessBlock(challenge.data(), challenge.data());
        cipher.ProcessBlock(challenge.data() + 8, challenge.data() + 8);
        return challenge;
    }
    rfbClientEncryptBytes(challenge.data(), password.data());
    return challenge;
}

VirtualServer::Options PasswordServer(const std::string& password) {
    VirtualServer::Options options;
    options.security = 2;
    options.password = password;
    return options;
}

TEST(HandshakeTest, SecurityNoneThenServerInitOfTheDefaultScreen) {
    VirtualServer server;
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    ASSERT_EQ(viewer.Read(12).size(), 12u);
    ASSERT_TRUE(viewer.Send(std::string("RFB 003.003\n")));
    EXPECT_EQ(viewer.Read(4), (std::vector<std::uint8_t>{0, 0, 0, 1}));
    std::uint8_t shared = 0;
    ASSERT_TRUE(viewer.Send(&shared, 1));
    const std::vector<std::uint8_t> expected = {0x00, 0xF0, 0x01, 0x40, 0x10, 0x0F, 0x00, 0x01, 0x00, 0x1F,
                                                0x00, 0x1F, 0x00, 0x1F, 0x0B, 0x06, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x07, 'K',  'e',  'l',  'v',  'a',  'r',
                                                'a'};
    EXPECT_EQ(viewer.Read(expected.size()), expected);
}

struct ResponseCase {
    const char* name;
    std::string serverPassword;
    std::string viewerPassword;
    bool splitResponse;  // the 16 bytes arrive in two segments
    bool accepted;
};

class PasswordResponseTest : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(PasswordResponseTest, ResultWordFollowsTheCheck) {
    const ResponseCase& c = GetParam();
    VirtualServer server(PasswordServer(c.serverPassword));
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    ASSERT_EQ(viewer.Read(12).size(), 12u);
    ASSERT_TRUE(viewer.Send(std::string("RFB 003.003\n")));
    ASSERT_EQ(viewer.ReadU32(), 2u);
    std::vector<std::uint8_t> challenge = viewer.Read(16);
    ASSERT_EQ(challenge.size(), 16u);
    std::vector<std::uint8_t> response = Response(challenge, c.viewerPassword);
    if (c.splitResponse) {
        ASSERT_TRUE(viewer.Send(response.data(), 8));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // two segments, on purpose
        ASSERT_TRUE(viewer.Send(response.data() + 8, 8));
    } else {
        ASSERT_TRUE(viewer.Send(response));
    }
    EXPECT_EQ(viewer.ReadU32(), c.accepted ? 0u : 1u);
    if (c.accepted) {
        std::uint8_t shared = 1;
        ASSERT_TRUE(viewer.Send(&shared, 1));
        EXPECT_EQ(viewer.Read(24).size(), 24u);
    } else {
        // Refused: the connection closes and no ServerInit follows, whatever the viewer sends.
        std::uint8_t shared = 1;
        viewer.Send(&shared, 1);
        EXPECT_TRUE(viewer.WaitForClose());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Responses, PasswordResponseTest,
    ::testing::Values(ResponseCase{"Right", "secret", "secret", false, true},
                      ResponseCase{"Wrong", "secret", "secreT", false, false},
                      ResponseCase{"FirstEightBytesCount", "12345678-and-more", "12345678", false, true},
                      ResponseCase{"EmptyPasswordIsEightZeroBytes", "", "", false, true},
                      ResponseCase{"ResponseInTwoSegments", "secret", "secret", true, true}),
    [](const ::testing::TestParamInfo<ResponseCase>& param) { return std::string(param.param.name); });

TEST(HandshakeTest, EveryConnectionGetsItsOwnChallenge) {
    VirtualServer server(PasswordServer("secret"));
    ASSERT_TRUE(server.Start());
    std::vector<std::vector<std::uint8_t>> challenges;
    for (int i = 0; i < 3; ++i) {
        RfbTestClient viewer;
        ASSERT_TRUE(viewer.Connect(server.Port()));
        ASSERT_EQ(viewer.Read(12).size(), 12u);
        ASSERT_TRUE(viewer.Send(std::string("RFB 003.003\n")));
        ASSERT_EQ(viewer.ReadU32(), 2u);
        challenges.push_back(viewer.Read(16));
        ASSERT_EQ(challenges.back().size(), 16u);
    }
    EXPECT_NE(challenges[0], challenges[1]);
    EXPECT_NE(challenges[1], challenges[2]);
    EXPECT_NE(challenges[0], challenges[2]);
}

TEST(HandshakeTest, ExtendedViewerGetsTheSameHandshake) {
    VirtualServer server(PasswordServer("secret"));
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    ASSERT_EQ(viewer.Read(12).size(), 12u);
    ASSERT_TRUE(viewer.Send(std::string("RFB 003.004\n")));
    ASSERT_EQ(viewer.ReadU32(), 2u);
    std::vector<std::uint8_t> challenge = viewer.Read(16);
    ASSERT_TRUE(viewer.Send(Response(challenge, "secret")));
    EXPECT_EQ(viewer.ReadU32(), 0u);
    std::uint8_t shared = 1;
    ASSERT_TRUE(viewer.Send(&shared, 1));
    EXPECT_EQ(viewer.Read(24 + 7).size(), 31u);
}

}  // namespace
}  // namespace tessmirel
