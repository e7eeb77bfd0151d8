#include "encode/TightEncoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "encode/ColourIndex.h"
#include "encode/EncodingNumbers.h"
#include "encode/JpegCompressor.h"
#include "encode/PixelBytes.h"
#include "encode/TightLength.h"
#include "encode/WireBytes.h"

namespace tessmirel {
namespace {

// The decoders' limits on one Tight rectangle.
constexpr int kMaxWidth = 2048;
constexpr int kMaxPixels = 65536;
// Below this many bytes the data goes uncompressed, with no length.
constexpr std::size_t kMinToCompress = 12;

// Control bytes: the stream number in bits 4 and 5, a filter byte following when bit 6 is set.
constexpr std::uint8_t kFill = 0x80;
constexpr std::uint8_t kJpeg = 0x90;
constexpr std::uint8_t kExplicitFilter = 0x40;
constexpr std::uint8_t kPaletteFilter = 1;

// One stream per kind of data, so that each stream's dictionary holds data of its own kind.
constexpr int kFullColourStream = 0;
constexpr int kMonoStream = 1;
constexpr int kPaletteStream = 2;

// JPEG quality and chroma resolution per quality level 0..9.
constexpr int kJpegQuality[10] = {15, 25, 35, 45, 55, 65, 75, 82, 90, 95};
constexpr bool kJpegChromaHalved[10] = {true, true, true, true, true, true, true, false, false, false};

// How Tight sends pixels of a format: TPIXEL is three bytes R, G, B for 32 bits per pixel,
// depth 24 and 8-bit channels (whatever their shifts), else the pixel's own bytes.
struct TightFormat {
    PixelFormat format;
    int bytesPerPixel = 0;
    bool threeBytes = false;
    bool jpeg = false;
    int jpegQuality = 0;
    bool chromaHalved = true;
    int zlibLevel = 0;

    int TpixelSize() const { return threeBytes ? 3 : bytesPerPixel; }

    void PutTpixel(std::vector<std::uint8_t>& out, std::uint32_t key) const {
        if (!threeBytes) {
            for (int i = 0; i < bytesPerPixel; ++i) out.push_back(static_cast<std::uint8_t>(key >> (8 * i)));
            return;
        }
        const std::uint32_t value = PixelValue(key, 4, format.bigEndian != 0);
        out.push_back(static_cast<std::uint8_t>(format.redShift < 32 ? value >> format.redShift : 0));
        out.push_back(static_cast<std::uint8_t>(format.greenShift < 32 ? value >> format.greenShift : 0));
        out.push_back(static_cast<std::uint8_t>(format.blueShift < 32 ? value >> format.blueShift : 0));
    }
};

TightFormat TightFormatOf(const PixelFormat& format, const EncodeParameters& parameters) {
    TightFormat tight;
    tight.format = format;
    tight.bytesPerPixel = format.bitsPerPixel / 8;
    tight.threeBytes = format.bitsPerPixel == 32 && format.depth == 24 && format.redMax == 255 &&
                       format.greenMax == 255 && format.blueMax == 255;
    const bool level = parameters.qualityLevel >= 0 && parameters.qualityLevel <= 9;
    tight.jpeg = level && format.trueColour != 0 &&
                 (format.bitsPerPixel == 16 || format.bitsPerPixel == 32) && format.redMax != 0 &&
                 format.greenMax != 0 && format.blueMax != 0;
    if (tight.jpeg) {
        tight.jpegQuality = kJpegQuality[parameters.qualityLevel];
        tight.chromaHalved = kJpegChromaHalved[parameters.qualityLevel];
    }
    tight.zlibLevel = parameters.compressLevel;
    return tight;
}

// Chooses and writes the form of one sub-rectangle.
class SubrectEncoder {
public:
    SubrectEncoder(const PixelRows& pixels, const TightFormat& tight, RectanglePosition position)
        : pixels_(pixels), tight_(tight), position_(position), keys_(kMaxPixels) {}

    PreparedPiece Encode(int x, int y, int width, int height) {
        width_ = width;
        height_ = height;
        GatherKeys(pixels_.bytes.data(), pixels_.stride, tight_.bytesPerPixel, x, y, width,
                   height, keys_.data());
        CountColours();
        PreparedPiece piece;
        AppendRectangleHeader(piece.head, position_.x + x, position_.y + y, width, height,
                              encoding::kTight);
        const int colours = palette_.Full() ? 0 : palette_.Size();
        if (colours == 1) {
            piece.head.push_back(kFill);
            tight_.PutTpixel(piece.head, keys_[0]);
        } else if (colours == 2) {
            WriteMono(piece);
        } else if (colours > 2 && tight_.TpixelSize() > 1) {
            WritePalette(piece);
        } else if (!tight_.jpeg || !WriteJpeg(piece)) {
            WriteFullColour(piece);
        }
        return piece;
    }

private:
    int Count() const { return width_ * height_; }

    // Colours are looked up once per run of equal pixels, and not at all once there are more
    // than a palette holds.
    void CountColours() {
        palette_.Clear();
        const int count = Count();
        for (int i = 0; i < count && !palette_.Full();) {
            const std::uint32_t colour = keys_[static_cast<std::size_t>(i)];
            palette_.Insert(colour);
            while (i < count && keys_[static_cast<std::size_t>(i)] == colour) ++i;
        }
    }

    void BeginFilteredData(PreparedPiece& piece, int stream) const {
        piece.head.push_back(static_cast<std::uint8_t>(kExplicitFilter | (stream << 4)));
        piece.head.push_back(kPaletteFilter);
        piece.head.push_back(static_cast<std::uint8_t>(palette_.Size() - 1));
        for (int i = 0; i < palette_.Size(); ++i) tight_.PutTpixel(piece.head, palette_.Colour(i));
    }

    // Data of fewer than 12 bytes goes as it is; the rest to the stream.
    void FinishData(PreparedPiece& piece, int stream) const {
        if (piece.plain.size() < kMinToCompress) {
            piece.head.insert(piece.head.end(), piece.plain.begin(), piece.plain.end());
            piece.plain.clear();
            return;
        }
        piece.stream = static_cast<ZlibStream>(static_cast<int>(ZlibStream::kTight0) + stream);
        piece.zlibLevel = tight_.zlibLevel;
    }

    // One bit a pixel, most significant first, each row starting on a new byte; a set bit is
    // the palette's second colour.
    void WriteMono(PreparedPiece& piece) {
        BeginFilteredData(piece, kMonoStream);
        const std::uint32_t first = palette_.Colour(0);
        piece.plain.reserve(static_cast<std::size_t>((width_ + 7) / 8) * static_cast<std::size_t>(height_));
        for (int row = 0; row < height_; ++row) {
            const std::uint32_t* key = keys_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
            unsigned byte = 0;
            int filled = 0;
            for (int column = 0; column < width_; ++column) {
                byte = (byte << 1) | (key[column] != first ? 1u : 0u);
                if (++filled == 8) {
                    piece.plain.push_back(static_cast<std::uint8_t>(byte));
                    byte = 0;
                    filled = 0;
                }
            }
            if (filled != 0) piece.plain.push_back(static_cast<std::uint8_t>(byte << (8 - filled)));
        }
        FinishData(piece, kMonoStream);
    }

    void WritePalette(PreparedPiece& piece) {
        BeginFilteredData(piece, kPaletteStream);
        const int count = Count();
        piece.plain.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count;) {
            const std::uint32_t colour = keys_[static_cast<std::size_t>(i)];
            const auto index = static_cast<std::uint8_t>(palette_.Insert(colour));
            for (; i < count && keys_[static_cast<std::size_t>(i)] == colour; ++i) {
                piece.plain[static_cast<std::size_t>(i)] = index;
            }
        }
        FinishData(piece, kPaletteStream);
    }

    void WriteFullColour(PreparedPiece& piece) {
        piece.head.push_back(static_cast<std::uint8_t>(kFullColourStream << 4));
        const int count = Count();
        piece.plain.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(tight_.TpixelSize()));
        for (int i = 0; i < count; ++i) tight_.PutTpixel(piece.plain, keys_[static_cast<std::size_t>(i)]);
        FinishData(piece, kFullColourStream);
    }

    bool WriteJpeg(PreparedPiece& piece) {
        const int count = Count();
        rgb_.resize(static_cast<std::size_t>(count) * 3);
        for (int i = 0; i < count; ++i) {
            const Rgb colour = RgbOf(PixelValue(keys_[static_cast<std::size_t>(i)], tight_.bytesPerPixel,
                                                tight_.format.bigEndian != 0),
                                     tight_.format);
            rgb_[3 * static_cast<std::size_t>(i)] = colour.red;
            rgb_[3 * static_cast<std::size_t>(i) + 1] = colour.green;
            rgb_[3 * static_cast<std::size_t>(i) + 2] = colour.blue;
        }
        if (!CompressJpeg(rgb_.data(), width_, height_, tight_.jpegQuality, tight_.chromaHalved,
                          jpeg_) ||
            jpeg_.size() > kTightMaxLength) {
            return false;
        }
        piece.head.push_back(kJpeg);
        AppendTightLength(piece.head, jpeg_.size());
        piece.head.insert(piece.head.end(), jpeg_.begin(), jpeg_.end());
        return true;
    }

    const PixelRows& pixels_;
    const TightFormat& tight_;
    RectanglePosition position_;
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint8_t> rgb_;
    std::vector<std::uint8_t> jpeg_;
    ColourIndex palette_{ColourIndex::kMaxColours};
    int width_ = 0;
    int height_ = 0;
};

}  // namespace

void PrepareTight(const PixelRows& pixels, const PixelFormat& format,
                  const EncodeParameters& parameters, RectanglePosition position,
                  std::vector<PreparedPiece>& pieces) {
    const TightFormat tight = TightFormatOf(format, parameters);
    SubrectEncoder encoder(pixels, tight, position);
    for (int x = 0; x < pixels.width; x += kMaxWidth) {
        const int width = std::min(kMaxWidth, pixels.width - x);
        const int bandHeight = std::max(1, kMaxPixels / width);
        for (int y = 0; y < pixels.height; y += bandHeight) {
            pieces.push_back(encoder.Encode(x, y, width, std::min(bandHeight, pixels.height - y)));
        }
    }
}

}  // namespace tessmirel
