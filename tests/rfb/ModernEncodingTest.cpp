// The modern protocol's choice of encoding, byte for byte: the first of Raw, Hextile, ZRLE and
// Tight in the viewer's own order, DesktopName once when listed, and a sound answer to whatever
// levels, numbers and pixel formats a viewer sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel {
namespace {

using test::RfbTestClient;
using test::VirtualServer;
using Bytes = std::vector<std::uint8_t>;

VirtualServer::Options Modern() {
    VirtualServer::Options options;
    options.protocol = ProtocolMode::Modern;
    options.width = 64;
    options.height = 48;
    return options;
}

bool Handshake38(RfbTestClient& viewer, std::uint16_t port) {
    return viewer.Connect(port) && viewer.HandshakeNone("RFB 003.008\n");
}

bool SendEncodings(RfbTestClient& viewer, const std::vector<std::int32_t>& numbers) {
    return viewer.SendSetEncodings(numbers);
}

struct Rectangle {
    int x = 0, y = 0, width = 0, height = 0;
    std::int32_t encoding = 0;
};

Rectangle ReadRectangleHeader(RfbTestClient& viewer) {
    const Bytes h = viewer.Read(12);
    Rectangle r;
    if (h.size() != 12) {
        r.encoding = 0x7FFFFFFF;
        return r;
    }
    r.x = (h[0] << 8) | h[1];
    r.y = (h[2] << 8) | h[3];
    r.width = (h[4] << 8) | h[5];
    r.height = (h[6] << 8) | h[7];
    r.encoding =
        static_cast<std::int32_t>((std::uint32_t(h[8]) << 24) | (std::uint32_t(h[9]) << 16) |
                                  (std::uint32_t(h[10]) << 8) | h[11]);
    return r;
}

struct ChoiceCase {
    const char* name;
    std::vector<std::int32_t> encodings;
    std::int32_t expected;
};

class ModernEncodingChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ModernEncodingChoiceTest, FirstRectangleIsInTheViewersPreferredEncoding) {
    const ChoiceCase& c = GetParam();
    VirtualServer server(Modern());
    server.Device().FillRect(0, 0, 64, 48, 0x1234);
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(Handshake38(viewer, server.Port()));
    ASSERT_TRUE(SendEncodings(viewer, c.encodings));
    ASSERT_TRUE(viewer.SendUpdateRequest(false, 64, 48));
    const Bytes head = viewer.Read(4);
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(head[0], 0);
    const Rectangle first = ReadRectangleHeader(viewer);
    EXPECT_EQ(first.encoding, c.expected);
    EXPECT_EQ(first.width, 64);
    EXPECT_EQ(first.height, 48);
}

INSTANTIATE_TEST_SUITE_P(Lists, ModernEncodingChoiceTest,
                         ::testing::Values(ChoiceCase{"HextileBeforeRaw", {5, 0}, 5},
                                           ChoiceCase{"RawBeforeHextile", {0, 5}, 0},
                                           ChoiceCase{"UnknownNumbersAndPseudoEncodingsFirst",
                                                      {99, -224, -27, -250, 1, 5},
                                                      5},
                                           ChoiceCase{"NothingKnown", {99, -1000, 0x7FFFFFFF}, 0},
                                           ChoiceCase{"EmptyList", {}, 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ModernEncodingTest, NoSetEncodingsMeansRaw) {
    VirtualServer server(Modern());
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(Handshake38(viewer, server.Port()));
    ASSERT_TRUE(viewer.SendUpdateRequest(false, 64, 48));
    ASSERT_EQ(viewer.Read(4), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(ReadRectangleHeader(viewer).encoding, 0);
    // The frame's format of ServerInit: two bytes a pixel.
    EXPECT_EQ(viewer.Read(64 * 48 * 2).size(), 64u * 48u * 2u);
}

TEST(ModernEncodingTest, DesktopNameGoesOutOnceWhenListed) {
    VirtualServer server(Modern());
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(Handshake38(viewer, server.Port()));
    ASSERT_TRUE(SendEncodings(viewer, {0, -307}));
    ASSERT_TRUE(viewer.SendUpdateRequest(false, 0, 0, 8, 8));
    ASSERT_EQ(viewer.Read(4), (Bytes{0, 0, 0, 2}));
    const Rectangle pixels = ReadRectangleHeader(viewer);
    EXPECT_EQ(pixels.encoding, 0);
    ASSERT_EQ(viewer.Read(8 * 8 * 2).size(), 128u);
    const Rectangle name = ReadRectangleHeader(viewer);
    EXPECT_EQ(name.encoding, -307);
    EXPECT_EQ(name.width, 0);
    EXPECT_EQ(name.height, 0);
    EXPECT_EQ(viewer.Read(11), (Bytes{0, 0, 0, 7, 'K', 'e', 'l', 'v', 'a', 'r', 'a'}));
    ASSERT_TRUE(viewer.SendUpdateRequest(false, 0, 0, 8, 8));
    EXPECT_EQ(viewer.Read(4), (Bytes{0, 0, 0, 1}));
}

// Tight sends JPEG only to a viewer that asks a quality level, and never at 8 bits a pixel: the
// first rectangle of a photo-like screen starts with the JPEG control byte (0x90) only then.
TEST(ModernEncodingTest, TightUsesJpegOnlyWhenAQualityIsAskedAndNeverAt8Bits) {
    VirtualServer server(Modern());
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            server.Device().SetPixel(
                x, y, static_cast<std::uint16_t>((x / 2) << 11 | (y + x / 3) << 5 | ((x + y) / 4)));
    ASSERT_TRUE(server.Start());
    struct Case {
        bool eightBits;
        std::vector<std::int32_t> encodings;
        bool jpeg;
    };
    for (const Case& c :
         {Case{false, {7, -24}, true}, Case{false, {7}, false}, Case{true, {7, -24}, false}}) {
        RfbTestClient viewer;
        ASSERT_TRUE(Handshake38(viewer, server.Port()));
        if (c.eightBits)
            ASSERT_TRUE(viewer.SendSetPixelFormat(8, 8, 0, 7, 7, 3, 0, 3, 6));
        else
            ASSERT_TRUE(viewer.SendSetPixelFormat(32, 24, 0, 255, 255, 255, 16, 8, 0));
        ASSERT_TRUE(SendEncodings(viewer, c.encodings));
        ASSERT_TRUE(viewer.SendUpdateRequest(false, 64, 48));
        ASSERT_EQ(viewer.Read(4).size(), 4u);
        ASSERT_EQ(ReadRectangleHeader(viewer).encoding, 7);
        const Bytes control = viewer.Read(1);
        ASSERT_EQ(control.size(), 1u);
        EXPECT_EQ((control[0] >> 4) == 0x9, c.jpeg)
            << int(control[0]) << " 8 bits: " << c.eightBits;
    }
}

// Pixel formats a viewer may send, sound or not, with every encoding: the server answers (or
// closes that one viewer) and goes on serving the next viewer.
TEST(ModernEncodingTest, AnyPixelFormatAndLevelsGetAnAnswerAndTheServerServesOn) {
    struct Format {
        std::uint8_t bpp, depth, bigEndian;
        std::uint16_t redMax, greenMax, blueMax;
        std::uint8_t redShift, greenShift, blueShift;
    };
    const Format formats[] = {{8, 8, 0, 7, 7, 3, 0, 3, 6},
                              {16, 16, 1, 31, 63, 31, 11, 5, 0},
                              {32, 24, 1, 255, 255, 255, 16, 8, 0},
                              {24, 24, 0, 255, 255, 255, 16, 8, 0},
                              {0, 0, 0, 0, 0, 0, 0, 0, 0},
                              {7, 200, 3, 65535, 0, 1, 255, 200, 31},
                              {32, 32, 0, 65535, 65535, 65535, 31, 31, 31}};
    const std::vector<std::vector<std::int32_t>> lists = {{16, -256 + 9, -32 + 9},
                                                          {7, -32, -256},
                                                          {7, -23, -247, -224, -307},
                                                          {5, 16, 7, -1, -33, -257, -246}};
    VirtualServer server(Modern());
    ASSERT_TRUE(server.Start());
    for (const Format& f : formats) {
        for (const auto& list : lists) {
            RfbTestClient viewer;
            ASSERT_TRUE(Handshake38(viewer, server.Port()));
            ASSERT_TRUE(viewer.SendSetPixelFormat(f.bpp, f.depth, f.bigEndian, f.redMax, f.greenMax,
                                                  f.blueMax, f.redShift, f.greenShift,
                                                  f.blueShift));
            ASSERT_TRUE(SendEncodings(viewer, list));
            ASSERT_TRUE(viewer.SendUpdateRequest(false, 64, 48));
            const Bytes head = viewer.Read(4);
            ASSERT_EQ(head.size(), 4u) << int(f.bpp);
            EXPECT_EQ(head[0], 0);
        }
    }
    RfbTestClient last;
    EXPECT_TRUE(Handshake38(last, server.Port()));
}

}  // namespace
}  // namespace tessmirel
