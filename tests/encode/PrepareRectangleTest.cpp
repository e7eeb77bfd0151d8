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
        const test::FrameDifference difference =
            test::CompareFrames(frames[i], decoder.Frame(), format);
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
    const EncodeParameters parameters =
        NormaliseParameters(encoding.encoding, encoding.compressLevel, -1);
    for (const auto& size : {std::pair{130, 75}, std::pair{1, 1}, std::pair{65, 3}}) {
        std::vector<std::vector<std::uint8_t>> frames;
        std::uint32_t seed = 1;
        for (const auto kind :
             {test::FrameKind::Solid, test::FrameKind::Desktop, test::FrameKind::Text,
              test::FrameKind::Photo, test::FrameKind::Noise}) {
            frames.push_back(
                test::MakeFormatFrame(kind, size.first, size.second, named.format, seed++));
        }
        EXPECT_EQ(CheckFrames(frames, size.first, size.second, named.format, parameters), "")
            << size.first << "x" << size.second;
    }
}

const RoundTrip kRoundTrips[] = {
    {"raw", encoding::kRaw, 0},     {"hextile", encoding::kHextile, 0},
    {"zrle", encoding::kZrle, 6},   {"zrle0", encoding::kZrle, 0},
    {"tight", encoding::kTight, 6}, {"tight9", encoding::kTight, 9},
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

namespace tessmirel {
namespace {

TEST(EncodeParametersTest, NormalisesWhatAViewerSends) {
    struct Row {
        std::int32_t encoding;
        int compress, quality;
        EncodeParameters expected;
    };
    const Row rows[] = {
        {encoding::kRaw, 5, 5, {encoding::kRaw, 0, -1}},
        {encoding::kHextile, 9, 9, {encoding::kHextile, 0, -1}},
        {encoding::kZrle, -1, 3, {encoding::kZrle, kDefaultZrleCompressLevel, -1}},
        {encoding::kZrle, 10, 3, {encoding::kZrle, kDefaultZrleCompressLevel, -1}},
        {encoding::kZrle, 0, 0, {encoding::kZrle, 0, -1}},
        {encoding::kTight, 9, 9, {encoding::kTight, 9, 9}},
        {encoding::kTight, 0, 0, {encoding::kTight, 0, 0}},
        {encoding::kTight, -5, 10, {encoding::kTight, kDefaultTightCompressLevel, -1}},
        {encoding::kTight, 1 << 30, -(1 << 30), {encoding::kTight, kDefaultTightCompressLevel, -1}},
        {encoding::kCopyRect, 1, 1, {encoding::kRaw, 0, -1}},
        {encoding::kLastRect, 1, 1, {encoding::kRaw, 0, -1}},
        {1234, 1, 1, {encoding::kRaw, 0, -1}},
        {INT32_MIN, 1, 1, {encoding::kRaw, 0, -1}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NormaliseParameters(row.encoding, row.compress, row.quality), row.expected)
            << row.encoding << " " << row.compress << " " << row.quality;
    }
}

TEST(EncodeParametersTest, TakesTheViewersFirstChoiceAndLevels) {
    const std::int32_t list[] = {encoding::kCursor,
                                 encoding::kTight,
                                 encoding::kZrle,
                                 encoding::kCompressLevel0 + 2,
                                 encoding::kJpegQualityLevel0 + 8,
                                 encoding::kCompressLevel0 + 9,
                                 encoding::kJpegQualityLevel0 + 1};
    EXPECT_EQ(ParametersFromEncodings(list), (EncodeParameters{encoding::kTight, 2, 8}));
    const std::uint32_t withoutTight = kAllRectangleEncodings & ~(1u << encoding::kTight);
    EXPECT_EQ(ParametersFromEncodings(list, withoutTight),
              (EncodeParameters{encoding::kZrle, 2, -1}));
    EXPECT_EQ(ParametersFromEncodings({}), (EncodeParameters{encoding::kRaw, 0, -1}));
    const std::int32_t unknown[] = {99, -1, encoding::kExtendedClipboard, 17};
    EXPECT_EQ(ParametersFromEncodings(unknown), (EncodeParameters{encoding::kRaw, 0, -1}));
    const std::int32_t hextileOnly[] = {encoding::kHextile, encoding::kRaw};
    EXPECT_EQ(ParametersFromEncodings(hextileOnly), (EncodeParameters{encoding::kHextile, 0, -1}));
}

PixelRows RowsOf(const std::vector<std::uint8_t>& bytes, int width, int height, int bpp) {
    return {bytes, static_cast<std::size_t>(width) * bpp, width, height};
}

TEST(PrepareRectangleTest, FallsBackToRawWhereAnEncodingCannotServeTheFormat) {
    PixelFormat threeBytes = test::MakeFormat(24, 24, false, 255, 255, 255, 16, 8, 0);
    const std::vector<std::uint8_t> pixels(20 * 10 * 3, 0x5A);
    for (const std::int32_t number : {encoding::kHextile, encoding::kZrle, encoding::kTight}) {
        const auto prepared = PrepareRectangle(RowsOf(pixels, 20, 10, 3), threeBytes,
                                               NormaliseParameters(number, 9, 9), {3, 4});
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->encoding, encoding::kRaw);
        ASSERT_EQ(prepared->RectangleCount(), 1);
        EXPECT_TRUE(prepared->IsFinal());
        EXPECT_EQ(prepared->pieces[0].head.size(), 12u + pixels.size());
    }
}

TEST(PrepareRectangleTest, RefusesRowsThatDoNotHoldTheRectangle) {
    const PixelFormat format = test::MakeFormat(32, 24, false, 255, 255, 255, 16, 8, 0);
    const std::vector<std::uint8_t> pixels(8 * 4 * 4);
    const EncodeParameters tight = NormaliseParameters(encoding::kTight, 6, 6);
    const std::span<const std::uint8_t> all(pixels);
    EXPECT_TRUE(PrepareRectangle({all, 32, 8, 4}, format, tight, {0, 0}));
    EXPECT_FALSE(PrepareRectangle({all, 31, 8, 4}, format, tight, {0, 0}));  // stride below a row
    EXPECT_FALSE(PrepareRectangle({all.first(all.size() - 1), 32, 8, 4}, format, tight, {0, 0}));
    EXPECT_TRUE(PrepareRectangle({all, 40, 8, 3}, format, tight, {0, 0}));  // a wider stride fits
    EXPECT_FALSE(PrepareRectangle({all, 40, 8, 4}, format, tight, {0, 0}));
    // A stride whose product with the height would wrap around.
    EXPECT_FALSE(PrepareRectangle({all, SIZE_MAX / 2 + 1, 8, 3}, format, tight, {0, 0}));
    EXPECT_FALSE(PrepareRectangle({all, 32, 8, 4}, format, tight, {65536, 0}));
    EXPECT_FALSE(PrepareRectangle({all, 32, 8, 4}, format, tight, {0, -1}));
    EXPECT_TRUE(PrepareRectangle({all, 32, 8, 4}, format, tight, {65528, 65532}));
    EXPECT_FALSE(PrepareRectangle({all, 32, 8, 4}, format, tight, {65529, 0}));
    EXPECT_FALSE(PrepareRectangle({all, 32, -1, 4}, format, tight, {0, 0}));
    PixelFormat noBytes = format;
    noBytes.bitsPerPixel = 7;
    EXPECT_FALSE(PrepareRectangle({all, 32, 8, 4}, noBytes, tight, {0, 0}));
}

TEST(PrepareRectangleTest, AnEmptyRectangleIsAHeaderAlone) {
    const PixelFormat format = test::MakeFormat(16, 16, false, 31, 63, 31, 11, 5, 0);
    const auto prepared = PrepareRectangle({{}, 0, 0, 5}, format,
                                           NormaliseParameters(encoding::kZrle, 6, -1), {1, 2});
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->RectangleCount(), 1);
    EXPECT_EQ(prepared->pieces[0].head,
              (std::vector<std::uint8_t>{0, 1, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0}));
}

TEST(TightPlanTest, SubrectanglesStayWithinTheDecodersLimitsAndCoverTheRectangle) {
    const PixelFormat format = test::MakeFormat(32, 24, false, 255, 255, 255, 16, 8, 0);
    const int width = 4100, height = 50;
    const auto frame = test::MakeFormatFrame(test::FrameKind::Noise, width, height, format, 3);
    const auto prepared = PrepareRectangle(RowsOf(frame, width, height, 4), format,
                                           NormaliseParameters(encoding::kTight, 1, -1), {0, 0});
    ASSERT_TRUE(prepared);
    long area = 0;
    for (const PreparedPiece& piece : prepared->pieces) {
        const int w = piece.head[4] << 8 | piece.head[5];
        const int h = piece.head[6] << 8 | piece.head[7];
        EXPECT_LE(w, 2048);
        EXPECT_LE(w * h, 65536);
        area += static_cast<long>(w) * h;
    }
    EXPECT_EQ(area, static_cast<long>(width) * height);
    EXPECT_EQ(
        CheckFrames({frame}, width, height, format, NormaliseParameters(encoding::kTight, 1, -1)),
        "");
}

bool HasJpeg(const PreparedRectangle& prepared) {
    for (const PreparedPiece& piece : prepared.pieces) {
        if (piece.head.size() > 12 && piece.head[12] == 0x90) return true;
    }
    return false;
}

TEST(TightPlanTest, JpegOnlyWhereTheViewerAndTheFormatAllowIt) {
    struct Row {
        const char* format;
        int quality;
        bool trueColour;
        bool jpeg;
    };
    const Row rows[] = {
        {"bgr233_8", 9, true, false},   {"rgb565_16", -1, true, false},
        {"rgb565_16", 0, true, true},   {"rgb888_32", 9, true, true},
        {"rgb888_32be", 5, true, true}, {"rgb888_32", 5, false, false},
    };
    for (const Row& row : rows) {
        PixelFormat format{};
        for (const auto& named : test::TestFormats()) {
            if (std::string(named.name) == row.format) format = named.format;
        }
        format.trueColour = row.trueColour ? 1 : 0;
        const auto frame = test::MakeSmoothPhoto(200, 100, format, 1);
        const auto prepared =
            PrepareRectangle(RowsOf(frame, 200, 100, format.bitsPerPixel / 8), format,
                             NormaliseParameters(encoding::kTight, 6, row.quality), {0, 0});
        ASSERT_TRUE(prepared);
        EXPECT_EQ(HasJpeg(*prepared), row.jpeg) << row.format << " quality " << row.quality;
    }
}

// A photograph beside a page of text, in one rectangle: JPEG only over the photograph, and the
// text exact.
TEST(TightPlanTest, JpegServesThePhotoAndTheTextStaysExact) {
    const PixelFormat format = test::MakeFormat(32, 24, false, 255, 255, 255, 16, 8, 0);
    const int width = 512, height = 200, photoWidth = 256;
    const auto photo = test::MakeSmoothPhoto(width, height, format, 2);
    const auto text = test::MakeFormatFrame(test::FrameKind::Text, width, height, format, 3);
    std::vector<std::uint8_t> frame = text;
    for (int y = 0; y < height; ++y) {
        std::copy_n(photo.begin() + y * width * 4, photoWidth * 4, frame.begin() + y * width * 4);
    }
    const auto prepared = PrepareRectangle(RowsOf(frame, width, height, 4), format,
                                           NormaliseParameters(encoding::kTight, 6, 6), {0, 0});
    ASSERT_TRUE(prepared);
    for (const PreparedPiece& piece : prepared->pieces) {
        const int x = piece.head[0] << 8 | piece.head[1];
        const int w = piece.head[4] << 8 | piece.head[5];
        if (piece.head[12] == 0x90) {
            EXPECT_LE(x + w, photoWidth) << "JPEG over the text at " << x;
        }
    }
    EncoderStreams streams;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(streams.Append(*prepared, bytes), prepared->RectangleCount());
    test::ModernDecoder decoder(width, height, format);
    ASSERT_EQ(decoder.Decode(bytes, prepared->RectangleCount()), "");
    EXPECT_GT(decoder.JpegRectangles(), 0);
    for (int y = 0; y < height; ++y) {
        const auto row = decoder.Frame().begin() + y * width * 4;
        EXPECT_TRUE(std::equal(row + photoWidth * 4, row + width * 4,
                               text.begin() + y * width * 4 + photoWidth * 4))
            << "row " << y;
    }
}

// The same picture in every 32-bit layout of 8-bit channels gives the same JPEG: libjpeg reading
// the pixels in place sees the colours the conversion would give it.
TEST(TightPlanTest, JpegIsTheSameWhateverTheChannelLayout) {
    const std::vector<PixelFormat> formats = {
        test::MakeFormat(32, 24, false, 255, 255, 255, 4, 12, 20),  // converted: no byte alignment
        test::MakeFormat(32, 24, false, 255, 255, 255, 16, 8, 0),
        test::MakeFormat(32, 24, true, 255, 255, 255, 16, 8, 0),
        test::MakeFormat(32, 24, false, 255, 255, 255, 0, 8, 16),
        test::MakeFormat(32, 24, true, 255, 255, 255, 0, 8, 16),
        test::MakeFormat(32, 24, false, 255, 255, 255, 24, 16, 8),
        test::MakeFormat(32, 24, true, 255, 255, 255, 24, 16, 8),
        test::MakeFormat(32, 24, false, 255, 255, 255, 8, 16, 24),
    };
    std::vector<std::vector<std::uint8_t>> jpegs;
    for (const PixelFormat& format : formats) {
        const auto frame = test::MakeSmoothPhoto(160, 90, format, 5);
        const auto prepared = PrepareRectangle(RowsOf(frame, 160, 90, 4), format,
                                               NormaliseParameters(encoding::kTight, 6, 6), {0, 0});
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(HasJpeg(*prepared));
        std::vector<std::uint8_t> all;
        for (const PreparedPiece& piece : prepared->pieces) {
            all.insert(all.end(), piece.head.begin(), piece.head.end());
        }
        jpegs.push_back(all);
    }
    for (std::size_t i = 1; i < jpegs.size(); ++i) EXPECT_EQ(jpegs[i], jpegs[0]) << "format " << i;
}

TEST(TightPlanTest, DataBelowTwelveBytesGoesUncompressed) {
    const PixelFormat format = test::MakeFormat(16, 16, false, 31, 63, 31, 11, 5, 0);
    // 8 x 11 pixels of two colours: 11 bytes of bitmap, sent as they are.
    std::vector<std::uint8_t> frame(8 * 11 * 2, 0);
    for (std::size_t i = 0; i < frame.size(); i += 6) frame[i] = 0xFF;
    const EncodeParameters tight = NormaliseParameters(encoding::kTight, 6, -1);
    const auto small = PrepareRectangle(RowsOf(frame, 8, 11, 2), format, tight, {0, 0});
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->IsFinal());
    // 14 rows: 14 bytes, compressed.
    frame.resize(8 * 14 * 2, 0);
    const auto larger = PrepareRectangle(RowsOf(frame, 8, 14, 2), format, tight, {0, 0});
    ASSERT_TRUE(larger);
    EXPECT_FALSE(larger->IsFinal());
    EXPECT_EQ(CheckFrames({frame}, 8, 14, format, tight), "");
}

TEST(ZrleTest, TilesTakeTheirSmallestForm) {
    const PixelFormat format = test::MakeFormat(32, 24, false, 255, 255, 255, 16, 8, 0);
    const EncodeParameters zrle = NormaliseParameters(encoding::kZrle, 6, -1);
    std::vector<std::uint8_t> frame(64 * 64 * 4, 0x20);
    auto plainSize = [&] {
        const auto prepared = PrepareRectangle(RowsOf(frame, 64, 64, 4), format, zrle, {0, 0});
        return prepared ? prepared->pieces[0].plain.size() : 0;
    };
    EXPECT_EQ(plainSize(), 1u + 3);  // solid: the subencoding and one 3-byte pixel
    for (std::size_t i = 0; i < 64 * 64; ++i)
        frame[4 * i] = ((i % 64 + i / 64) % 2) != 0 ? 0xFF : 0x20;
    EXPECT_EQ(plainSize(), 1u + 2 * 3 + 64 * 8);  // packed palette, one bit a pixel
    for (std::size_t i = 0; i < 64 * 64; ++i) frame[4 * i] = i < 100 ? 0x20 : 0x21;
    // Two runs, of 100 and 3996: plain RLE (two pixels, lengths of 1 and 16 bytes) beats the
    // palette forms.
    EXPECT_EQ(plainSize(), 1u + 3 + 1 + 3 + 16);
    for (std::size_t i = 0; i < 64 * 64; ++i)
        frame[4 * i] = static_cast<std::uint8_t>(0x20 + (i / 300) % 3);
    // 14 runs of three colours: palette RLE, one index and the length bytes per run.
    EXPECT_EQ(plainSize(), 1u + 3 * 3 + 13 * (1 + 2) + (1 + 1));
}

// A frame cut into bands of ParallelBandHeight rows, each prepared on its own, as a worker pool
// would: the same frame decoded, and for Tight the very pieces of the whole.
TEST(PrepareRectangleTest, BandsPreparedApartMakeTheWhole) {
    const PixelFormat format = test::MakeFormat(32, 24, false, 255, 255, 255, 16, 8, 0);
    const int width = 700, height = 333;
    const auto frame = test::MakeFormatFrame(test::FrameKind::Desktop, width, height, format, 9);
    for (const std::int32_t number :
         {encoding::kRaw, encoding::kHextile, encoding::kZrle, encoding::kTight}) {
        const EncodeParameters parameters = NormaliseParameters(number, 6, 6);
        const int band = 2 * ParallelBandHeight(parameters, width);
        EncoderStreams streams;
        test::ModernDecoder decoder(width, height, format);
        std::vector<PreparedPiece> pieces;
        for (int y = 0; y < height; y += band) {
            const int rows = std::min(band, height - y);
            const PixelRows part{std::span<const std::uint8_t>(frame).subspan(
                                     static_cast<std::size_t>(y) * width * 4),
                                 static_cast<std::size_t>(width) * 4, width, rows};
            const auto prepared = PrepareRectangle(part, format, parameters, {0, y});
            ASSERT_TRUE(prepared);
            pieces.insert(pieces.end(), prepared->pieces.begin(), prepared->pieces.end());
            std::vector<std::uint8_t> bytes;
            ASSERT_EQ(streams.Append(*prepared, bytes), prepared->RectangleCount());
            ASSERT_EQ(decoder.Decode(bytes, prepared->RectangleCount()), "") << number;
        }
        EXPECT_EQ(decoder.Frame(), frame) << number;
        if (number != encoding::kTight) continue;
        const auto whole =
            PrepareRectangle(RowsOf(frame, width, height, 4), format, parameters, {0, 0});
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole->pieces.size(), pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].head, whole->pieces[i].head) << i;
            EXPECT_EQ(pieces[i].plain, whole->pieces[i].plain) << i;
        }
    }
}

TEST(EncoderStreamsTest, ViewersJoiningLaterDecodeTheSharedPreparation) {
    const PixelFormat format = test::MakeFormat(16, 16, false, 31, 63, 31, 11, 5, 0);
    for (const std::int32_t number : {encoding::kZrle, encoding::kTight}) {
        const EncodeParameters parameters = NormaliseParameters(number, 6, -1);
        EncoderStreams early, late;
        test::ModernDecoder earlyView(90, 70, format), lateView(90, 70, format);
        for (int i = 0; i < 4; ++i) {
            const auto frame = test::MakeFormatFrame(
                i % 2 == 0 ? test::FrameKind::Desktop : test::FrameKind::Photo, 90, 70, format,
                static_cast<std::uint32_t>(i));
            const auto prepared =
                PrepareRectangle(RowsOf(frame, 90, 70, 2), format, parameters, {0, 0});
            ASSERT_TRUE(prepared);
            std::vector<std::uint8_t> earlyBytes, lateBytes;
            ASSERT_EQ(early.Append(*prepared, earlyBytes), prepared->RectangleCount());
            EXPECT_EQ(earlyView.Decode(earlyBytes, prepared->RectangleCount()), "");
            EXPECT_EQ(earlyView.Frame(), frame);
            if (i < 2) continue;
            ASSERT_EQ(late.Append(*prepared, lateBytes), prepared->RectangleCount());
            EXPECT_EQ(lateView.Decode(lateBytes, prepared->RectangleCount()), "");
            EXPECT_EQ(lateView.Frame(), frame);
        }
    }
}

}  // namespace
}  // namespace tessmirel
