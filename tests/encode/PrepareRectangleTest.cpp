// The two stages of encoding (PrepareRectangle, EncoderStreams) decoded back by the small
// decoder of these tests: lossless round trips in every test format over a run of updates,
// the parameters a viewer can send, fallbacks, bad rows and Tight's size limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "encode/EncodeParameters.h"
#include "encode/EncoderStreams.h"
#include "encode/EncodingNumbers.h"
#include "encode/PrepareRectangle.h"
#include "tests/encode/FormatFrames.h"
#include "tests/encode/ModernDecoder.h"

namespace tessmirel {
namespace {

struct RoundTrip {
    const char* name;
    std::int32_t encoding;
    int compressLevel;
};

// Encodes `frames` (whole screens in `format`) one after another through one connection's
// streams and decodes each; "" when every decoded screen equals its frame.
std::string CheckFrames(const std::vector<std::vector<std::uint8_t>>& frames, int width, int height,
                        const PixelFormat& format, const EncodeParameters& parameters) {
    const int bpp = format.bitsPerPixel / 8;
    EncoderStreams streams;
    test::ModernDecoder decoder(width, height, format);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PixelRows rows{frames[i], static_cast<std::size_t>(width) * bpp, width, height};
        const auto prepared = PrepareRectangle(rows, format, parameters, {0, 0});
        if (!prepared) return "not prepared";
        std::vector<std::uint8_t> bytes;
        if (streams.Append(*prepared, bytes) != prepared->RectangleCount()) return "not appended";
        const std::string error = decoder.Decode(bytes, prepared->RectangleCount());
        if (!error.empty()) return "frame " + std::to_string(i) + ": " + error;
        const test::FrameDifference difference = test::CompareFrames(frames[i], decoder.Frame(), format);
        if (difference.differing != 0) {
            return "frame " + std::to_string(i) + ": " + std::to_string(difference.differing) +
                   " pixels differ";
        }
    }
    return "";
}

class PrepareRectangleRoundTrip
    : public ::testing::TestWithParam<std::tuple<RoundTrip, test::NamedFormat>> {};

TEST_P(PrepareRectangleRoundTrip, DecodesToEveryFrame) {
    const auto& [encoding, named] = GetParam();
    const EncodeParameters parameters = NormaliseParameters(encoding.encoding, encoding.compressLevel, -1);
    for (const auto& size : {std::pair{130, 75}, std::pair{1, 1}, std::pair{65, 3}}) {
        std::vector<std::vector<std::uint8_t>> frames;
        std::uint32_t seed = 1;
        for (const auto kind : {test::FrameKind::Solid, test::FrameKind::Desktop, test::FrameKind::Text,
                                test::FrameKind::Photo, test::FrameKind::Noise}) {
            frames.push_back(test::MakeFormatFrame(kind, size.first, size.second, named.format, seed++));
        }
        EXPECT_EQ(CheckFrames(frames, size.first, size.second, named.format, parameters), "")
            << size.first << "x" << size.second;
    }
}

const RoundTrip kRoundTrips[] = {
    {"raw", encoding::kRaw, 0},        {"hextile", encoding::kHextile, 0},
    {"zrle", encoding::kZrle, 6},      {"zrle0", encoding::kZrle, 0},
    {"tight", encoding::kTight, 6},    {"tight9", encoding::kTight, 9},
};

INSTANTIATE_TEST_SUITE_P(Formats, PrepareRectangleRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kRoundTrips),
                                            ::testing::ValuesIn(test::TestFormats())),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

}  // namespace
}  // namespace tessmirel
