// Which encoding an update carries, byte for byte: the configured Hextile only for a viewer whose
// SetEncodings lists it, Raw for one whose list leaves it out. A decoding viewer cannot tell the
// two apart, so the header's encoding number and the data are compared as they arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RfbTestClient.h"
#include "tests/support/VirtualServer.h"

namespace tessmirel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::RfbTestClient;
using test::VirtualServer;

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr std::uint16_t kColour = 0x1234;
constexpr std::uint8_t kRaw = 0;
constexpr std::uint8_t kHextile = 5;

Bytes SetEncodings(const std::vector<std::int32_t>& types) {
    Bytes message = {2, 0, static_cast<std::uint8_t>(types.size() >> 8),
                     static_cast<std::uint8_t>(types.size())};
    for (std::int32_t type : types) {
        const auto value = static_cast<std::uint32_t>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            message.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return message;
}

Bytes Header(std::uint8_t encoding) {
    return {0, 0, 0, 1, 0, 0, 0, 0, 0x00, 0xF0, 0x01, 0x40, 0, 0, 0, encoding};
}

// The one-colour screen in RGB565, which the viewer asks for so that pixels pass unchanged:
// Raw is every pixel least significant byte first; Hextile is the first tile's background and
// one empty subencoding byte for each of the other 299 tiles.
Bytes ExpectedData(std::uint8_t encoding) {
    Bytes data;
    if (encoding == kRaw) {
        for (int i = 0; i < kWidth * kHeight; ++i) {
            data.push_back(kColour & 0xFF);
            data.push_back(kColour >> 8);
        }
        return data;
    }
    data = {0x02, kColour & 0xFF, kColour >> 8};
    data.resize(data.size() + (kWidth / 16) * (kHeight / 16) - 1, 0);
    return data;
}

struct ChoiceCase {
    std::string name;
    std::string version;
    std::vector<std::int32_t> encodings;
    std::uint8_t expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class EncodingChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(EncodingChoiceTest, UpdateCarriesTheChosenEncodingAndItsExactBytes) {
    const ChoiceCase& c = GetParam();
    VirtualServer::Options options;
    options.encoding = kHextile;
    options.logging = false;
    VirtualServer server(options);
    server.Device().FillRect(0, 0, kWidth, kHeight, kColour);
    ASSERT_TRUE(server.Start());
    RfbTestClient viewer;
    ASSERT_TRUE(viewer.Connect(server.Port()));
    ASSERT_TRUE(viewer.HandshakeNone(c.version));
    // SetEncodings comes before the format, so the first update already follows the list.
    ASSERT_TRUE(viewer.Send(SetEncodings(c.encodings)));
    ASSERT_TRUE(viewer.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    ASSERT_EQ(viewer.Read(16), Header(c.expected));
    const Bytes expected = ExpectedData(c.expected);
    EXPECT_EQ(viewer.Read(expected.size()), expected);
}

const ChoiceCase kCases[] = {
    {"BasicListsHextile", "RFB 003.003\n", {kHextile, kRaw}, kHextile},
    {"BasicListsRawOnly", "RFB 003.003\n", {kRaw}, kRaw},
    {"BasicListsOthersButNotHextile", "RFB 003.003\n", {16, 6, kRaw}, kRaw},
    {"BasicListsNothing", "RFB 003.003\n", {}, kRaw},
    {"ExtendedListsHextile", "RFB 003.004\n", {kHextile}, kHextile},
    {"ExtendedListsRawOnly", "RFB 003.004\n", {kRaw}, kRaw},
};

INSTANTIATE_TEST_SUITE_P(Cases, EncodingChoiceTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

TEST(EncodingChoiceSideBySideTest, EachViewerGetsItsOwnEncodingInTheSamePasses) {
    VirtualServer::Options options;
    options.encoding = kHextile;
    options.logging = false;
    VirtualServer server(options);
    server.Device().FillRect(0, 0, kWidth, kHeight, kColour);
    ASSERT_TRUE(server.Start());
    RfbTestClient hextile;
    RfbTestClient raw;
    ASSERT_TRUE(hextile.Connect(server.Port()));
    ASSERT_TRUE(hextile.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(raw.Connect(server.Port()));
    ASSERT_TRUE(raw.HandshakeNone("RFB 003.003\n"));
    ASSERT_TRUE(hextile.Send(SetEncodings({kHextile})));
    ASSERT_TRUE(raw.Send(SetEncodings({kRaw})));
    ASSERT_TRUE(hextile.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    ASSERT_TRUE(raw.SendSetPixelFormat(16, 16, 0, 31, 63, 31, 11, 5, 0));
    // Several updates each, so that most of them come from passes that serve both viewers.
    for (int update = 0; update < 3; ++update) {
        ASSERT_EQ(hextile.Read(16), Header(kHextile)) << update;
        EXPECT_EQ(hextile.Read(ExpectedData(kHextile).size()), ExpectedData(kHextile)) << update;
        ASSERT_EQ(raw.Read(16), Header(kRaw)) << update;
        EXPECT_EQ(raw.Read(ExpectedData(kRaw).size()), ExpectedData(kRaw)) << update;
    }
}

}  // namespace
}  // namespace tessmirel
