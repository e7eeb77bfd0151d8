#pragma once

#include <cstdint>
#include <span>

namespace tessmirel {

// How a viewer's rectangles are encoded: the encoding of their data and the levels the viewer
// asked for through the compress-level and JPEG-quality pseudo-encodings. Two viewers whose
// parameters (and pixel format) compare equal get the same shared encoding of a rectangle, so
// a parameter that does not change the bytes of an encoding is normalised away (see
// NormaliseParameters).
struct EncodeParameters {
    // encoding::kRaw, kHextile, kZrle or kTight (EncodingNumbers.h).
    std::int32_t encoding = 0;
    // zlib effort 0 (fastest) .. 9 (smallest); ZRLE and Tight only, 0 otherwise.
    int compressLevel = 0;
    // -1: lossless only; 0 (smallest) .. 9 (best): Tight may send photo-like areas as JPEG of
    // that quality. Tight only, -1 otherwise.
    int qualityLevel = -1;

    bool operator==(const EncodeParameters&) const = default;
};

// Compress level an encoding uses when the viewer names none.
inline constexpr int kDefaultZrleCompressLevel = 6;
inline constexpr int kDefaultTightCompressLevel = 6;

// Sound parameters from any values a viewer can send: an encoding this server cannot send
// rectangles in becomes Raw; a compress level outside 0..9 becomes the encoding's default; a
// quality outside 0..9 becomes -1; levels an encoding does not use are set to 0 and -1.
EncodeParameters NormaliseParameters(std::int32_t encoding, int compressLevel, int qualityLevel);

// Bit n set for each encoding number n this server sends rectangles in.
inline constexpr std::uint32_t kAllRectangleEncodings =
    (1u << 0) | (1u << 5) | (1u << 7) | (1u << 16);

// The parameters for a viewer's SetEncodings list: the first of Raw, Hextile, ZRLE and Tight in
// the viewer's order of preference (`allowed` says which of them this server offers: bit n set
// for encoding number n, so Raw is always possible), and the first compress-level and
// JPEG-quality pseudo-encodings in the list. An empty list, or one without any allowed
// encoding, gives Raw.
EncodeParameters ParametersFromEncodings(std::span<const std::int32_t> viewerEncodings,
                                         std::uint32_t allowed = kAllRectangleEncodings);

}  // namespace tessmirel
