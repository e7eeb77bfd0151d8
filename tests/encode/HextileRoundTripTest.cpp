#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "encode/Hextile.h"
#include "encode/HextileBound.h"
#include "tests/encode/HextileDecoder.h"
#include "tests/encode/HextileRoundTrip.h"
#include "tests/encode/TestFrames.h"

namespace tessmirel {
namespace {

using test::FrameKind;

struct Size {
    int width;
    int height;
};

constexpr Size kSizes[] = {{16, 16}, {240, 320}, {250, 330}, {1, 1}, {17, 33}, {100, 7}, {15, 15}};
constexpr FrameKind kKinds[] = {FrameKind::Solid, FrameKind::Text, FrameKind::Desktop,
                                FrameKind::Photo, FrameKind::Noise};

class HextileRoundTripTest : public ::testing::TestWithParam<std::tuple<FrameKind, int, Size>> {};

TEST_P(HextileRoundTripTest, DecodesToTheTranslatedFrame) {
    const auto [kind, bpp, size] = GetParam();
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        const std::vector<std::uint8_t> pixels =
            test::MakeFrame(kind, size.width, size.height, bpp, seed);
        const std::string failure =
            test::CheckHextileRoundTrip(pixels, bpp, size.width, size.height);
        EXPECT_EQ(failure, "") << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, HextileRoundTripTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::Values(1, 2, 4),
                                            ::testing::ValuesIn(kSizes)),
                         [](const auto& testInfo) {
                             const Size size = std::get<2>(testInfo.param);
                             return std::string(test::FrameKindName(std::get<0>(testInfo.param))) +
                                    "_" + std::to_string(std::get<1>(testInfo.param)) + "Bytes_" +
                                    std::to_string(size.width) + "x" + std::to_string(size.height);
                         });

// The same round trip the fuzz target runs, over a fixed range of seeds.
TEST(HextileRandomRoundTripTest, ManySeeds) {
    for (std::uint32_t seed = 0; seed < 1500; ++seed) {
        const test::RandomFrame frame = test::MakeRandomFrame(seed);
        const std::string failure =
            test::CheckHextileRoundTrip(frame.pixels, frame.bpp, frame.width, frame.height);
        ASSERT_EQ(failure, "") << "seed " << seed << ": " << frame.bpp << " bytes, " << frame.width
                               << "x" << frame.height;
    }
}

// Sizes around every edge-tile width and height up to three tiles each way, and contents that
// drive each tile towards its largest form. The output vector is fresh each time, so its
// allocation is exactly the bound and AddressSanitizer catches any byte written past it.
TEST(HextileBoundTest, NoFrameWritesPastTheBound) {
    constexpr int kEdges[] = {1, 2, 3, 5, 7, 8, 9, 14, 15, 16, 17, 18, 24, 31, 32, 33, 40, 47, 48};
    std::mt19937 random(77);
    for (const int bpp : {1, 2, 4}) {
        for (const int height : kEdges) {
            for (const int width : kEdges) {
                for (int pattern = 0; pattern < 4; ++pattern) {
                    test::FrameBuilder builder(width, height, bpp, random());
                    test::FillPattern(builder, pattern, width, height);
                    const std::vector<std::uint8_t> pixels = builder.Bytes();
                    ASSERT_EQ(test::CheckHextileRoundTrip(pixels, bpp, width, height), "")
                        << bpp << " bytes, " << width << "x" << height << ", pattern " << pattern;
                }
            }
        }
    }
}

TEST(HextileBoundTest, BoundOfOneTileIsItsLargestForm) {
    EXPECT_EQ(HextileTileWorstCase(1, 256), 384u);  // 127 coloured subrectangles
    EXPECT_EQ(HextileTileWorstCase(2, 256), 513u);  // raw
    EXPECT_EQ(HextileTileWorstCase(4, 256), 1025u);
    EXPECT_EQ(HextileTileWorstCase(2, 16), 64u);  // 15 coloured subrectangles of a 1 x 16 tile
    EXPECT_EQ(HextileTileWorstCase(1, 1), 5u);    // the two-colour form, 2 + 2p + N
    EXPECT_EQ(HextileWorstCaseSize(2, 0, 10), 0u);
    EXPECT_EQ(HextileWorstCaseSize(2, 17, 16), 513u + 64u);
    EXPECT_EQ(HextileWorstCaseSize(1, 32, 32), 4u * 384u);
}

}  // namespace
}  // namespace tessmirel
