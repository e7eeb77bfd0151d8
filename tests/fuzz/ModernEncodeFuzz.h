#pragma once

// The ZRLE, Tight, Raw and Hextile encoders (PrepareRectangle and a connection's
// EncoderStreams) on fuzzed pixels, pixel formats, encoding numbers and levels: whatever the
// input, preparing either refuses rows that cannot hold the rectangle or yields rectangles that
// the small decoder of the tests reads back to the input over two updates in a row (JPEG aside,
// which is lossy and only has to be well formed).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encode/EncodeParameters.h"
#include "encode/EncoderStreams.h"
#include "encode/EncodingNumbers.h"
#include "encode/PrepareRectangle.h"
#include "tests/encode/ModernDecoder.h"
#include "tests/fuzz/FuzzCheck.h"

namespace tessmirel::fuzz {

class ModernInput {
public:
    ModernInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    // The bytes left, cycled to fill `count` (zeros when none are left); a palette mode keeps
    // few colours so that fills, bitmaps and palettes come up.
    std::vector<std::uint8_t> Pixels(std::size_t count, int bytesPerPixel, std::uint8_t mode) {
        std::vector<std::uint8_t> bytes(count);
        const std::size_t left = size_ - position_;
        for (std::size_t i = 0; i < count && left > 0; ++i) bytes[i] = data_[position_ + i % left];
        if ((mode & 1) != 0 && bytesPerPixel > 0) {
            const int colours = 1 + (mode >> 1) % 4;
            for (std::size_t i = 0; i + bytesPerPixel <= count; i += bytesPerPixel) {
                const int colour = bytes[i] % colours;
                for (int b = 0; b < bytesPerPixel; ++b)
                    bytes[i + b] = static_cast<std::uint8_t>(colour * 77 + b);
            }
        }
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// The bits of a pixel that an encoding carries: all of them, except where ZRLE's compact pixel
// or Tight's 3-byte pixel leaves a byte out.
inline bool SameCarriedBits(const std::uint8_t* a, const std::uint8_t* b, const PixelFormat& f,
                            std::int32_t encoding) {
    const int bpp = f.bitsPerPixel / 8;
    if (bpp > 4) return std::memcmp(a, b, static_cast<std::size_t>(bpp)) == 0;
    std::uint32_t x = 0, y = 0;
    for (int i = 0; i < bpp; ++i) {
        const int index = f.bigEndian != 0 ? i : bpp - 1 - i;
        x = (x << 8) | a[index];
        y = (y << 8) | b[index];
    }
    std::uint64_t mask = bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
    auto bits = [](unsigned m, unsigned s) -> std::uint64_t {
        return m == 0 ? 0 : s >= 32 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(m) << s;
    };
    const std::uint64_t used =
        bits(f.redMax, f.redShift) | bits(f.greenMax, f.greenShift) | bits(f.blueMax, f.blueShift);
    if (encoding == encoding::kZrle && f.trueColour != 0 && bpp == 4 && f.depth <= 24) {
        if (used < (1ull << 24))
            mask = 0xFFFFFF;
        else if ((used & 0xFF) == 0 && used < (1ull << 32))
            mask = 0xFFFFFF00;
    }
    if (encoding == encoding::kTight && bpp == 4 && f.depth == 24 && f.redMax == 255 &&
        f.greenMax == 255 && f.blueMax == 255) {
        // Each channel's byte from its shift on; a channel shifted out of the pixel carries
        // nothing.
        auto byteAt = [](unsigned shift) -> std::uint64_t {
            return shift >= 32 ? 0 : (255ull << shift) & 0xFFFFFFFFu;
        };
        mask = byteAt(f.redShift) | byteAt(f.greenShift) | byteAt(f.blueShift);
    }
    return ((x ^ y) & mask) == 0;
}

inline bool HasJpeg(const PreparedRectangle& prepared) {
    for (const PreparedPiece& piece : prepared.pieces) {
        if (prepared.encoding == encoding::kTight && piece.head.size() > 12 &&
            piece.head[12] == 0x90) {
            return true;
        }
    }
    return false;
}

inline void FuzzModernEncoders(const std::uint8_t* data, std::size_t size) {
    ModernInput input(data, size);
    static constexpr std::uint8_t kBits[] = {8, 16, 32, 8, 16, 32, 24, 0, 12, 255};
    static constexpr std::int32_t kEncodings[] = {encoding::kZrle,
                                                  encoding::kTight,
                                                  encoding::kHextile,
                                                  encoding::kRaw,
                                                  encoding::kCopyRect,
                                                  -239,
                                                  17};
    PixelFormat format;
    format.bitsPerPixel = kBits[input.Byte() % std::size(kBits)];
    format.depth = input.Byte();
    const std::uint8_t flags = input.Byte();
    format.bigEndian = flags & 1;
    format.trueColour = (flags >> 1) & 1;
    const bool eightBitChannels = (flags & 4) != 0;  // often the maxima Tight packs in 3 bytes
    format.redMax = eightBitChannels ? 255 : input.Word();
    format.greenMax = eightBitChannels ? 255 : input.Word();
    format.blueMax = eightBitChannels ? 255 : input.Word();
    if (eightBitChannels && (flags & 8) != 0) format.depth = 24;
    format.redShift = input.Byte();
    format.greenShift = input.Byte();
    format.blueShift = input.Byte();
    const std::int32_t number = kEncodings[input.Byte() % std::size(kEncodings)];
    const int compress = static_cast<std::int8_t>(input.Byte());
    const int quality = static_cast<std::int8_t>(input.Byte());
    const int width = input.Byte() % 90;
    const int height = input.Byte() % 90;
    const int x = input.Byte() % 4;
    const int y = input.Byte() % 4;
    const std::size_t extra = input.Byte() % 9;  // bytes between rows
    const std::uint8_t mode = input.Byte();

    const int bpp = format.bitsPerPixel / 8;
    const std::size_t stride = static_cast<std::size_t>(width) * bpp + extra;
    const EncodeParameters parameters{number, compress, quality};
    EncoderStreams streams;
    test::ModernDecoder decoder(x + width, y + height, format);
    for (int update = 0; update < 2; ++update) {
        const std::vector<std::uint8_t> pixels =
            input.Pixels(stride * static_cast<std::size_t>(height), bpp,
                         static_cast<std::uint8_t>(mode + update));
        const auto prepared =
            PrepareRectangle({pixels, stride, width, height}, format, parameters, {x, y});
        if (bpp < 1) {
            Check(!prepared, "a format without whole bytes was prepared");
            return;
        }
        Check(prepared != nullptr, "rows that hold the rectangle were refused");
        std::vector<std::uint8_t> bytes;
        Check(streams.Append(*prepared, bytes) == prepared->RectangleCount(), "append failed");
        if (HasJpeg(*prepared)) {
            Check(quality >= 0 && quality <= 9 && format.trueColour != 0 && bpp != 1,
                  "JPEG not allowed here");
            return;
        }
        const std::string error = decoder.Decode(bytes, prepared->RectangleCount());
        Check(error.empty(), error.c_str());
        const std::vector<std::uint8_t>& frame = decoder.Frame();
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const std::uint8_t* a =
                    pixels.data() + row * stride + static_cast<std::size_t>(column) * bpp;
                const std::uint8_t* b =
                    frame.data() +
                    (static_cast<std::size_t>(y + row) * (x + width) + x + column) * bpp;
                if (!SameCarriedBits(a, b, format, prepared->encoding)) {
                    std::fprintf(
                        stderr,
                        "encoding %d bpp %d depth %d big %d true %d max %d %d %d shift %d %d %d "
                        "at %d,%d of %dx%d\n",
                        prepared->encoding, format.bitsPerPixel, format.depth, format.bigEndian,
                        format.trueColour, format.redMax, format.greenMax, format.blueMax,
                        format.redShift, format.greenShift, format.blueShift, column, row, width,
                        height);
                    Check(false, "decoded pixels differ");
                }
            }
        }
    }
}

}  // namespace tessmirel::fuzz
