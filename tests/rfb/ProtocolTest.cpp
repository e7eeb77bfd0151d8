// Client messages and the basic connection's updates, byte for byte, and what bad viewers
// cannot do to the server.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::VirtualServer;
using test::WaitUntil;

constexpr int kWidth = 240;
constexpr int kHeight = 320;

std::vector<std::uint8_t> UpdateHeader(std::uint8_t encoding) {
    return {0, 0, 0, 1, 0, 0, 0, 0, 0x00, 0xF0, 0x01, 0x40, 0, 0, 0, encoding};
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Device().FillRect(0, 0, kWidth, kHeight, 0x1234);
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(viewer.Connect(server.Port()));
        ASSERT_TRUE(viewer.HandshakeNone("RFB 003.003\n"));
    }

    // One whole update: the header and package bytes of Raw data.
    bool ReadRawUpdate(std::size_t package, std::vector<std::uint8_t>* data = nullptr) {
        std::vector<std::uint8_t> header = viewer.Read(16);
        if (header != UpdateHeader(0)) return false;
        std::vector<std::uint8_t> bytes = viewer.Read(package);
        if (data != nullptr) *data = bytes;
        return bytes.size() == package;
    }

    VirtualServer server;
    RfbTestClient viewer;
};

TEST_F(ProtocolTest, NoUpdateWithoutAPixelFormatOrARequest) {
    EXPECT_TRUE(viewer.SilentFor(400));
}

TEST_F(ProtocolTest, ARequestAloneGetsTheScreenInTheAnnouncedFormat) {
    ASSERT_TRUE(viewer.SendUpdateRequest(false, kWidth, kHeight));
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(ReadRawUpdate(kWidth * kHeight * 2, &data));
    // 0x1234 in RGB565 is red 2, green 17, blue 20; in the announced 5/5/5 at 11/6/0 that is
    // red 2, green 8 (the top five of six bits), blue 20.
    const std::uint16_t expected = (2 << 11) | (8 << 6) | 20;
    EXPECT_EQ(data[0], expected & 0xFF);
    EXPECT_EQ(data[1], expected >> 8);
    EXPECT_EQ(data[data.size() - 2], expected & 0xFF);
}

TEST_F(ProtocolTest, SixUpdatesOnAStillScreenThenOnlyChanges) {
    ASSERT_TRUE(viewer.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(ReadRawUpdate(kWidth * kHeight * 2)) << i;
    EXPECT_TRUE(viewer.SilentFor(300));
    server.Device().SetPixel(100, 100, 0xFFFF);
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(ReadRawUpdate(kWidth * kHeight * 2, &data));
    std::size_t at = (100 * kWidth + 100) * 2;
    EXPECT_EQ(data[at], 0xFF);
    EXPECT_EQ(data[at + 1], 0xFF);
    EXPECT_TRUE(viewer.SilentFor(300));
    server.Stop();
    std::string log = server.TakeLog();
    EXPECT_EQ(Count(log, "#40 FBUpdate: package size:153600\n"), 7u);
    EXPECT_EQ(Count(log, "#6 bE=0 bPP16 d16 rM31 gM63 bM31 rS11 gS5 bS0\n"), 1u);
}

TEST_F(ProtocolTest, EightBitFormatIsLoggedAndSentAsOneBytePixels) {
    ASSERT_TRUE(viewer.SendSetPixelFormat(8, 8, 0, 7, 7, 3, 0, 3, 6));
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(ReadRawUpdate(kWidth * kHeight, &data));
    // 0x1234: R8 0x10, G8 0x44, B8 0xA0 → (0x10 >> 5) | ((0x44 >> 5) << 3) | ((0xA0 >> 6) << 6)
    EXPECT_EQ(data[0], (0x10 >> 5) | ((0x44 >> 5) << 3) | ((0xA0 >> 6) << 6));
    server.Stop();
    std::string log = server.TakeLog();
    EXPECT_NE(log.find("#6 bE=0 bPP8 d8 rM7 gM7 bM3 rS0 gS3 bS6\n"), std::string::npos) << log;
    EXPECT_NE(log.find("#40 FBUpdate: package size:76800\n"), std::string::npos);
}

TEST_F(ProtocolTest, OnlyTheLastOfTwoFormatsBetweenPassesTakesEffect) {
    // Both arrive in one segment, so no pass can fall between them.
    std::vector<std::uint8_t> both = {0, 0, 0, 0, 8, 8, 0, 1, 0, 7, 0, 7, 0, 3, 0, 3, 6, 0, 0, 0,
                                      0, 0, 0, 0, 16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
    ASSERT_TRUE(viewer.Send(both));
    ASSERT_TRUE(ReadRawUpdate(kWidth * kHeight * 2));
    server.Stop();
    std::string log = server.TakeLog();
    EXPECT_EQ(Count(log, "#6 "), 1u) << log;
    EXPECT_EQ(Count(log, "#6 bE=0 bPP16"), 1u) << log;
}

TEST_F(ProtocolTest, HextileGoesOutWhenConfiguredAndListed) {
    // This fixture's server is Raw; a Hextile one answers with encoding 5 in the header.
    VirtualServer::Options options;
    options.encoding = 5;
    VirtualServer hextile(options);
    ASSERT_TRUE(hextile.Start());
    RfbTestClient client;
    ASSERT_TRUE(client.Connect(hextile.Port()));
    ASSERT_TRUE(client.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(client.Send(std::vector<std::uint8_t>{2, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0}));
    ASSERT_TRUE(client.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    EXPECT_EQ(client.Read(16), UpdateHeader(5));
    hextile.Stop();
    std::string log = hextile.TakeLog();
    EXPECT_NE(log.find("#36 ReadEncodingsMsg: 2\n"), std::string::npos);
}

TEST_F(ProtocolTest, SetEncodingsWithNoEntriesReadsNothingMore) {
    ASSERT_TRUE(viewer.Send(std::vector<std::uint8_t>{2, 0, 0, 0}));
    ASSERT_TRUE(viewer.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    ASSERT_TRUE(ReadRawUpdate(kWidth * kHeight * 2));
    server.Stop();
    EXPECT_NE(server.TakeLog().find("#36 ReadEncodingsMsg: 0\n"), std::string::npos);
}

// The key-event bytes of pressing and releasing 'a'.
std::vector<std::uint8_t> KeyA() {
    return {4, 1, 0, 0, 0, 0, 0, 0x61, 4, 0, 0, 0, 0, 0, 0, 0x61};
}

TEST_F(ProtocolTest, DialectMessagesAreReadWholeAndIgnored) {
    // Each carries bytes that, read as messages of their own, would be key events for 'z'.
    std::vector<std::uint8_t> stream = {
        8, 4, 0, 0,                                // SetScale
        9, 4, 0, 0,                                // SetServerInput
        10, 4, 0, 0, 0, 0x7A,                      // SetSW
        11, 0, 0, 0, 0, 0, 0, 8, 4, 1, 0, 0, 0, 0, 0, 0x7A,  // TextChat with 8 bytes of text
        11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,       // TextChat control code: no text follows
        13,                                        // KeepAlive
        15, 4, 0, 0,                               // scale factor
        200,                                       // unknown: only this byte is dropped
    };
    std::vector<std::uint8_t> keys = KeyA();
    stream.insert(stream.end(), keys.begin(), keys.end());
    ASSERT_TRUE(viewer.Send(stream));
    ASSERT_TRUE(WaitUntil([&] { return server.Device().TypedText() == "a"; }));
    for (const platform::RecordedInput& event : server.Input().Events()) {
        if (event.kind == platform::RecordedInput::Kind::Key) {
            EXPECT_NE(event.virtualKey, 0x5A);
        }
    }
    server.Stop();
    std::string log = server.TakeLog();
    EXPECT_NE(log.find("<- CTS_TEXT_CHAT: ignored\n"), std::string::npos);
    EXPECT_EQ(Count(log, "<- CTS_KEY_EVENT\n"), 2u) << log;
}

TEST_F(ProtocolTest, HugeClipboardTextIsReadThroughAndTheNextMessageParsed) {
    ASSERT_TRUE(viewer.Send(std::vector<std::uint8_t>{6, 0, 0, 0, 0x00, 0x10, 0x00, 0x00}));
    ASSERT_TRUE(viewer.Send(std::string(0x100000, 'x')));
    ASSERT_TRUE(viewer.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    EXPECT_TRUE(ReadRawUpdate(kWidth * kHeight * 2));
}

TEST_F(ProtocolTest, BadViewersLeaveTheOthersServed) {
    // A second viewer, watched while the bad ones come and go.
    RfbTestClient good;
    ASSERT_TRUE(good.Connect(server.Port()));
    ASSERT_TRUE(good.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(good.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));

    // This fixture's viewer announces 4 GB of clipboard text, sends a little and leaves.
    ASSERT_TRUE(viewer.Send(std::vector<std::uint8_t>{6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(viewer.Send(std::string(65536, 'y')));
    viewer.Close();

    // One sends random bytes after its handshake.
    std::mt19937 random(11);
    for (int round = 0; round < 4; ++round) {
        RfbTestClient garbage;
        ASSERT_TRUE(garbage.Connect(server.Port()));
        ASSERT_TRUE(garbage.HandshakeNone("RFB 003.003\n"));
        std::vector<std::uint8_t> noise(4096);
        for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
        garbage.Send(noise);
        garbage.Close();
    }

    // One takes part of an update and leaves in the middle of it.
    RfbTestClient leaver;
    ASSERT_TRUE(leaver.Connect(server.Port()));
    ASSERT_TRUE(leaver.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(leaver.SendSetPixelFormat(32, 24, 0, 255, 255, 255, 16, 8, 0));
    EXPECT_EQ(leaver.Read(5000).size(), 5000u);
    leaver.Close();

    for (int i = 0; i < 6; ++i) {
        std::vector<std::uint8_t> header = good.Read(16);
        ASSERT_EQ(header, UpdateHeader(0)) << i;
        ASSERT_EQ(good.Read(kWidth * kHeight * 2).size(), std::size_t{kWidth * kHeight * 2});
    }
    EXPECT_TRUE(WaitUntil([&] { return server.Server().ConnectionCount() == 1; }));
}

}  // namespace
}  // namespace tessmirel
