#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "encode/Hextile.h"
#include "encode/HextileBound.h"
#include "tests/encode/HextileDecoder.h"

namespace tessmirel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kRaw = 0x01;
constexpr std::uint8_t kBg = 0x02;
constexpr std::uint8_t kFg = 0x04;
constexpr std::uint8_t kAny = 0x08;
constexpr std::uint8_t kColoured = 0x10;

// A frame given as pixel values, stored least significant byte first.
struct Frame {
    int bpp;
    int width;
    int height;
    std::function<std::uint32_t(int x, int y)> pixel;

    Bytes Pixels() const {
        Bytes bytes;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) AppendColour(bytes, pixel(x, y));
        }
        return bytes;
    }

    void AppendColour(Bytes& bytes, std::uint32_t value) const {
        for (int b = 0; b < bpp; ++b) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
    }
};

// Expected output, written tile by tile.
class Expect {
public:
    explicit Expect(int bpp) : bpp_(bpp) {}
    Expect& Byte(std::uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    Expect& Colour(std::uint32_t value) {
        for (int b = 0; b < bpp_; ++b)
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
        return *this;
    }
    // A subrectangle at (x, y) of w × h, with its colour first when given.
    Expect& Subrect(int x, int y, int w, int h) {
        return Byte(static_cast<std::uint8_t>((x << 4) | y))
            .Byte(static_cast<std::uint8_t>(((w - 1) << 4) | (h - 1)));
    }
    Expect& Repeat(int count, std::uint8_t value) {
        for (int i = 0; i < count; ++i) Byte(value);
        return *this;
    }
    Bytes Done() const { return bytes_; }

private:
    int bpp_;
    Bytes bytes_;
};

constexpr std::uint32_t A = 0x1234;
constexpr std::uint32_t B = 0xBEEF;
constexpr std::uint32_t C = 0x0F0F;

struct ExactCase {
    std::string name;
    Frame frame;
    Bytes expected;
};

Bytes CheckerboardTile(int bpp) {
    // A at (0, 0): 128 pixels each, so the colour seen second, B, is the background.
    Expect e(bpp);
    e.Byte(kBg | kFg | kAny).Colour(B).Colour(A).Byte(128);
    for (int y = 0; y < 16; ++y) {
        for (int x = y % 2; x < 16; x += 2) e.Subrect(x, y, 1, 1);
    }
    return e.Done();
}

Bytes DistinctColoursThenTwoColours(int bpp) {
    // Tile 1 has 256 colours and goes raw at its 128th subrectangle. Tile 2 specifies its
    // background again although it equals the background tile 1 had set before going raw.
    Expect e(bpp);
    e.Byte(kRaw);
    for (std::uint32_t i = 0; i < 256; ++i) e.Colour(0x100 + i);
    e.Byte(kBg | kFg | kAny).Colour(0x101).Colour(A).Byte(1).Subrect(5, 5, 1, 1);
    return e.Done();
}

// A distinct colour for each pixel of a 16 × 16 tile, within the pixel's size.
std::uint32_t DistinctColour(int bpp, int x, int y) {
    const auto index = static_cast<std::uint32_t>(16 * y + x);
    return bpp == 1 ? index : 0x100 + index;
}

Bytes TwoColourRawTwoColour(int bpp, std::uint32_t a, std::uint32_t b) {
    // Tiles 1 and 3 are alike; tile 3 writes its foreground again although it equals the one
    // tile 1 set, because the raw tile between them leaves no colour in force.
    Expect e(bpp);
    e.Byte(kBg | kFg | kAny).Colour(a).Colour(b).Byte(1).Subrect(3, 2, 1, 1);
    e.Byte(kRaw);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) e.Colour(DistinctColour(bpp, x, y));
    }
    e.Byte(kBg | kFg | kAny).Colour(a).Colour(b).Byte(1).Subrect(3, 2, 1, 1);
    return e.Done();
}

std::vector<ExactCase> ExactCases() {
    std::vector<ExactCase> cases;
    for (const int bpp : {1, 2, 4}) {
        const std::uint32_t a = bpp == 1 ? 0x12 : A;
        const std::uint32_t b = bpp == 1 ? 0xBE : B;
        const std::uint32_t c = bpp == 1 ? 0x0F : C;
        const std::string size = std::to_string(bpp) + "Bytes";
        cases.push_back({"OneColour" + size,
                         {bpp, 64, 40, [=](int, int) { return a; }},
                         Expect(bpp).Byte(kBg).Colour(a).Repeat(11, 0).Done()});
        cases.push_back(
            {"TwoColourTilesInForce" + size,
             {bpp, 32, 16, [=](int x, int y) { return (x % 16 == 3 && y == 2) ? b : a; }},
             Expect(bpp)
                 .Byte(kBg | kFg | kAny)
                 .Colour(a)
                 .Colour(b)
                 .Byte(1)
                 .Subrect(3, 2, 1, 1)
                 .Byte(kAny)
                 .Byte(1)
                 .Subrect(3, 2, 1, 1)
                 .Done()});
        cases.push_back({"EqualCountsSecondColourIsBackground" + size,
                         {bpp, 4, 1, [=](int x, int) { return x < 2 ? a : b; }},
                         Expect(bpp)
                             .Byte(kBg | kFg | kAny)
                             .Colour(b)
                             .Colour(a)
                             .Byte(1)
                             .Subrect(0, 0, 2, 1)
                             .Done()});
        cases.push_back({"ThreeColoursClearForeground" + size,
                         {bpp, 48, 16,
                          [=](int x, int y) {
                              const int tx = x % 16;
                              if (x < 16 || x >= 32) return (tx == 0 && y == 0) ? b : a;
                              if (y == 0 && tx == 2) return b;
                              if (y == 0 && tx == 3) return c;
                              return a;
                          }},
                         Expect(bpp)
                             .Byte(kBg | kFg | kAny)
                             .Colour(a)
                             .Colour(b)
                             .Byte(1)
                             .Subrect(0, 0, 1, 1)
                             .Byte(kAny | kColoured)
                             .Byte(2)
                             .Colour(b)
                             .Subrect(2, 0, 1, 1)
                             .Colour(c)
                             .Subrect(3, 0, 1, 1)
                             .Byte(kFg | kAny)
                             .Colour(b)
                             .Byte(1)
                             .Subrect(0, 0, 1, 1)
                             .Done()});
        cases.push_back({"Width250EndsWithNarrowTile" + size,
                         {bpp, 250, 16, [=](int x, int) { return x == 249 ? b : a; }},
                         Expect(bpp)
                             .Byte(kBg)
                             .Colour(a)
                             .Repeat(14, 0)
                             .Byte(kFg | kAny)
                             .Colour(b)
                             .Byte(1)
                             .Subrect(9, 0, 1, 16)
                             .Done()});
        cases.push_back({"Height330EndsWithShortTileRow" + size,
                         {bpp, 16, 330, [=](int, int y) { return y == 329 ? b : a; }},
                         Expect(bpp)
                             .Byte(kBg)
                             .Colour(a)
                             .Repeat(19, 0)
                             .Byte(kFg | kAny)
                             .Colour(b)
                             .Byte(1)
                             .Subrect(0, 9, 16, 1)
                             .Done()});
        cases.push_back({"RawTileClearsForeground" + size,
                         {bpp, 48, 16,
                          [=](int x, int y) {
                              if (x >= 16 && x < 32) return DistinctColour(bpp, x - 16, y);
                              return (x % 16 == 3 && y == 2) ? b : a;
                          }},
                         TwoColourRawTwoColour(bpp, a, b)});
        cases.push_back({"GreedySubrectsOverlap" + size,
                         // A cross of b on a: the vertical bar comes first and covers its
                         // column; the horizontal bar's run ignores coverage and crosses it.
                         {bpp, 8, 8, [=](int x, int y) { return (x == 3 || y == 4) ? b : a; }},
                         Expect(bpp)
                             .Byte(kBg | kFg | kAny)
                             .Colour(a)
                             .Colour(b)
                             .Byte(2)
                             .Subrect(3, 0, 1, 8)
                             .Subrect(0, 4, 8, 1)
                             .Done()});
    }
    for (const int bpp : {2, 4}) {
        const std::string size = std::to_string(bpp) + "Bytes";
        cases.push_back({"Checkerboard" + size,
                         {bpp, 16, 16, [](int x, int y) { return (x + y) % 2 == 0 ? A : B; }},
                         CheckerboardTile(bpp)});
        cases.push_back({"DistinctColoursGoRaw" + size,
                         {bpp, 32, 16,
                          [](int x, int y) {
                              if (x < 16) return 0x100u + static_cast<std::uint32_t>(16 * y + x);
                              return (x == 21 && y == 5) ? A : 0x101u;
                          }},
                         DistinctColoursThenTwoColours(bpp)});
    }
    cases.push_back({"Checkerboard1Bytes",
                     {1, 16, 16, [](int x, int y) { return (x + y) % 2 == 0 ? 0x12u : 0xBEu; }},
                     [] {
                         Expect e(1);
                         e.Byte(kBg | kFg | kAny).Colour(0xBE).Colour(0x12).Byte(128);
                         for (int y = 0; y < 16; ++y) {
                             for (int x = y % 2; x < 16; x += 2) e.Subrect(x, y, 1, 1);
                         }
                         return e.Done();
                     }()});
    return cases;
}

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class HextileExactTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(HextileExactTest, ProducesTheseBytes) {
    const ExactCase& c = GetParam();
    const Bytes pixels = c.frame.Pixels();
    Bytes output;
    const std::size_t size =
        EncodeHextile(pixels.data(), c.frame.bpp, c.frame.width, c.frame.height, output);
    EXPECT_EQ(size, output.size());
    EXPECT_EQ(output, c.expected);
    const auto decoded = test::DecodeHextile(output, c.frame.bpp, c.frame.width, c.frame.height);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, HextileExactTest, ::testing::ValuesIn(ExactCases()),
                         [](const auto& testInfo) { return testInfo.param.name; });

TEST(HextileTest, RectangleOfNoPixelsIsEmpty) {
    const Bytes pixels(64, 0x11);
    for (const int bpp : {1, 2, 4}) {
        for (const auto& [w, h] : {std::pair{0, 0}, {0, 16}, {16, 0}, {-1, 4}, {4, -1}}) {
            Bytes output(10, 0xFF);
            EXPECT_EQ(EncodeHextile(pixels.data(), bpp, w, h, output), 0u);
            EXPECT_TRUE(output.empty());
        }
    }
}

TEST(HextileTest, FrameTooLargeToBufferEncodesNothing) {
    // Its worst case exceeds any possible buffer: the call must give up before it reads a pixel.
    const std::uint8_t pixel[4] = {};
    Bytes output(3, 0xFF);
    const int huge = std::numeric_limits<int>::max();
    EXPECT_EQ(EncodeHextile(pixel, 4, huge, huge, output), 0u);
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(HextileWorstCaseSize(4, huge, huge), std::numeric_limits<std::size_t>::max());
}

TEST(HextileTest, OtherPixelSizesEncodeNothing) {
    const Bytes pixels(3 * 16 * 16, 0x11);
    Bytes output;
    EXPECT_EQ(EncodeHextile(pixels.data(), 3, 16, 16, output), 0u);
    EXPECT_TRUE(output.empty());
}

TEST(HextileTest, ColoursInForceStartAfreshForEveryRectangle) {
    const Frame frame{2, 16, 16, [](int, int) { return A; }};
    const Bytes pixels = frame.Pixels();
    Bytes first;
    Bytes second;
    EncodeHextile(pixels.data(), 2, 16, 16, first);
    EncodeHextile(pixels.data(), 2, 16, 16, second);
    EXPECT_EQ(first, (Bytes{kBg, 0x34, 0x12}));
    EXPECT_EQ(second, first);
}

TEST(HextileTest, TwoColourTileOf128SubrectsStaysEncoded) {
    // A 16 × 16 checkerboard needs 128 subrectangles, within the two-colour limit of 254;
    // the same tile with a third colour in a corner passes the coloured limit and goes raw.
    Frame frame{1, 16, 16, [](int x, int y) { return (x + y) % 2 == 0 ? 1u : 2u; }};
    Bytes output;
    const Bytes pixels = frame.Pixels();
    EncodeHextile(pixels.data(), 1, 16, 16, output);
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output[0], kBg | kFg | kAny);

    frame.pixel = [](int x, int y) {
        return (x == 15 && y == 15) ? 3u : (x + y) % 2 == 0 ? 1u : 2u;
    };
    const Bytes coloured = frame.Pixels();
    EncodeHextile(coloured.data(), 1, 16, 16, output);
    ASSERT_EQ(output.size(), 257u);
    EXPECT_EQ(output[0], kRaw);
}

// 129 pixels of background and 127 isolated pixels of other colours: 127 coloured
// subrectangles, the most a tile can carry, taking more bytes than the raw tile.
Frame MostColouredSubrects(int bpp, int width, int height) {
    return Frame{bpp, width, height, [](int x, int y) -> std::uint32_t {
                     const int tx = x % 16;
                     const int ty = y % 16;
                     if ((tx + ty) % 2 == 0 || (tx == 15 && ty == 14)) return 7;
                     return 9 + static_cast<std::uint32_t>(tx % 4);
                 }};
}

TEST(HextileTest, ColouredTileCanExceedItsRawSize) {
    const Frame frame = MostColouredSubrects(1, 16, 16);
    const Bytes pixels = frame.Pixels();
    Bytes output;
    EncodeHextile(pixels.data(), 1, 16, 16, output);
    ASSERT_EQ(output.size(), 384u);
    EXPECT_EQ(output[0], kBg | kAny | kColoured);
    EXPECT_EQ(output[2], 127);
    EXPECT_EQ(output.size(), HextileTileWorstCase(1, 256));
    const auto decoded = test::DecodeHextile(output, 1, 16, 16);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, pixels);
}

// Neighbours always differ, and the background chosen from the first three pixels of a tile
// covers only every fifth pixel: full tiles go raw, narrow edge tiles come out larger than raw.
Frame NarrowTilesLargerThanRaw(int bpp, int width, int height) {
    return Frame{bpp, width, height,
                 [](int x, int y) { return 9 + static_cast<std::uint32_t>((x + 2 * y) % 5); }};
}

// A buffer of bytes per pixel × width × height + (width × height) / 256 + 1 is too small
// for these frames: coloured tiles at 1 byte per pixel, and narrow edge tiles at 2 and 4.
TEST(HextileTest, OutputCanOutgrowRawSizePlusOneBytePerTile) {
    const Frame cases[] = {
        MostColouredSubrects(1, 16, 16),     MostColouredSubrects(1, 64, 48),
        NarrowTilesLargerThanRaw(2, 17, 16), NarrowTilesLargerThanRaw(2, 241, 17),
        NarrowTilesLargerThanRaw(4, 17, 16), NarrowTilesLargerThanRaw(4, 16, 33)};
    for (const Frame& frame : cases) {
        const Bytes pixels = frame.Pixels();
        Bytes output;
        EncodeHextile(pixels.data(), frame.bpp, frame.width, frame.height, output);
        const std::size_t area = static_cast<std::size_t>(frame.width * frame.height);
        EXPECT_GT(output.size(), static_cast<std::size_t>(frame.bpp) * area + area / 256 + 1)
            << frame.bpp << " " << frame.width << "x" << frame.height;
        EXPECT_LE(output.size(), HextileWorstCaseSize(frame.bpp, frame.width, frame.height));
        const auto decoded = test::DecodeHextile(output, frame.bpp, frame.width, frame.height);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, pixels);
    }
}

}  // namespace
}  // namespace tessmirel
