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

// JPEG quality and chroma resolution per quality level 0..9. Level 6 (quality 80, colour at half
// resolution) gives a photograph in about 0.85 times the bytes of the peers measured at that
// level (bench/encodings).
constexpr int kJpegQuality[10] = {15, 25, 35, 45, 55, 70, 80, 85, 90, 95};
constexpr bool kJpegChromaHalved[10] = {true, true, true, true,  true,
                                        true, true, true, false, false};

// Full-colour pixels (photographs, gradients) gain nothing from zlib's deeper searches, only
// time: above level 3 they even come out larger (measured on a 1024 x 768 photograph: 1.954 MB
// at level 3, 1.975 MB at 6). Bitmaps and palettes take the viewer's level as it is.
constexpr int kMaxFullColourZlibLevel = 3;

// How Tight sends pixels of a format: TPIXEL is three bytes R, G, B for 32 bits per pixel,
// depth 24 and 8-bit channels (whatever their shifts), else the pixel's own bytes.
struct TightFormat {
    PixelFormat format;
    int bytesPerPixel = 0;
    bool threeBytes = false;
    bool jpeg = false;
    int jpegQuality = 0;
    bool chromaHalved = true;
    // Pixels libjpeg can read as they lie (4 bytes, 8-bit channels on byte boundaries); else
    // they are converted to RGB first.
    bool jpegDirect = false;
    JpegLayout jpegLayout = JpegLayout::kRgb;
    int zlibLevel = 0;

    int TpixelSize() const { return threeBytes ? 3 : bytesPerPixel; }

    void PutTpixel(std::vector<std::uint8_t>& out, std::uint32_t key) const {
        if (!threeBytes) {
            for (int i = 0; i < bytesPerPixel; ++i)
                out.push_back(static_cast<std::uint8_t>(key >> (8 * i)));
            return;
        }
        const std::uint32_t value = PixelValue(key, 4, format.bigEndian != 0);
        out.push_back(
            static_cast<std::uint8_t>(format.redShift < 32 ? value >> format.redShift : 0));
        out.push_back(
            static_cast<std::uint8_t>(format.greenShift < 32 ? value >> format.greenShift : 0));
        out.push_back(
            static_cast<std::uint8_t>(format.blueShift < 32 ? value >> format.blueShift : 0));
    }
};

// The byte of a 4-byte pixel that holds the channel at `shift`, or -1 when it is not one byte.
int ChannelByte(unsigned shift, bool bigEndian) {
    if (shift % 8 != 0 || shift > 24) return -1;
    return bigEndian ? 3 - static_cast<int>(shift / 8) : static_cast<int>(shift / 8);
}

void SetDirectLayout(TightFormat& tight) {
    const PixelFormat& f = tight.format;
    if (f.bitsPerPixel != 32 || f.redMax != 255 || f.greenMax != 255 || f.blueMax != 255) return;
    const bool big = f.bigEndian != 0;
    const int r = ChannelByte(f.redShift, big), g = ChannelByte(f.greenShift, big),
              b = ChannelByte(f.blueShift, big);
    struct Order {
        int r, g, b;
        JpegLayout layout;
    };
    constexpr Order kOrders[] = {{0, 1, 2, JpegLayout::kRgbx},
                                 {2, 1, 0, JpegLayout::kBgrx},
                                 {3, 2, 1, JpegLayout::kXbgr},
                                 {1, 2, 3, JpegLayout::kXrgb}};
    for (const Order& order : kOrders) {
        if (order.r == r && order.g == g && order.b == b) {
            tight.jpegDirect = true;
            tight.jpegLayout = order.layout;
        }
    }
}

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
    SetDirectLayout(tight);
    return tight;
}

// Chooses and writes the form of one sub-rectangle.
class SubrectEncoder {
public:
    SubrectEncoder(const PixelRows& pixels, const TightFormat& tight, RectanglePosition position)
        : pixels_(pixels),
          tight_(tight),
          position_(position),
          // No area is larger than a sub-rectangle, nor than the whole rectangle.
          keys_(std::min<std::size_t>(kMaxPixels, static_cast<std::size_t>(pixels.width) *
                                                      static_cast<std::size_t>(pixels.height))) {}

    // The kind of one area: a single colour, few enough colours for a palette, or many (photo-
    // like: only these may go as JPEG).
    enum class Kind { kSolid, kFew, kMany };
    struct AreaKind {
        Kind kind;
        std::uint32_t colour;  // for kSolid
    };

    // Reads the pixels in place and stops at the first colour too many.
    AreaKind Classify(int x, int y, int width, int height) {
        palette_.Clear();
        const int bpp = tight_.bytesPerPixel;
        const std::uint32_t first =
            PixelKey(pixels_.bytes.data() + static_cast<std::size_t>(y) * pixels_.stride +
                         static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp),
                     bpp);
        std::uint32_t previous = first;
        palette_.Insert(first);
        for (int row = y; row < y + height && !palette_.Full(); ++row) {
            const std::uint8_t* pixel = pixels_.bytes.data() +
                                        static_cast<std::size_t>(row) * pixels_.stride +
                                        static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp);
            for (int column = 0; column < width; ++column, pixel += bpp) {
                const std::uint32_t key = PixelKey(pixel, bpp);
                if (key == previous) continue;
                previous = key;
                if (palette_.Insert(key) < 0) break;
            }
        }
        if (palette_.Full()) return {Kind::kMany, 0};
        return {palette_.Size() == 1 ? Kind::kSolid : Kind::kFew, first};
    }

    // `allowJpeg`: the area is photo-like, so JPEG may serve it when the viewer allows loss.
    PreparedPiece Encode(int x, int y, int width, int height, bool allowJpeg) {
        width_ = width;
        height_ = height;
        // A photo-like area that libjpeg reads in place needs no other look at its pixels.
        if (allowJpeg && tight_.jpeg && tight_.jpegDirect) {
            PreparedPiece piece;
            AppendRectangleHeader(piece.head, position_.x + x, position_.y + y, width, height,
                                  encoding::kTight);
            if (WriteJpeg(piece, x, y)) return piece;
        }
        GatherKeys(pixels_.bytes.data(), pixels_.stride, tight_.bytesPerPixel, x, y, width, height,
                   keys_.data());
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
        } else if (!tight_.jpeg || !allowJpeg || !WriteJpeg(piece, x, y)) {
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
    void FinishData(PreparedPiece& piece, int stream, int zlibLevel) const {
        if (piece.plain.size() < kMinToCompress) {
            piece.head.insert(piece.head.end(), piece.plain.begin(), piece.plain.end());
            piece.plain.clear();
            return;
        }
        piece.stream = static_cast<ZlibStream>(static_cast<int>(ZlibStream::kTight0) + stream);
        piece.zlibLevel = zlibLevel;
    }

    // One bit a pixel, most significant first, each row starting on a new byte; a set bit is
    // the palette's second colour.
    void WriteMono(PreparedPiece& piece) {
        BeginFilteredData(piece, kMonoStream);
        const std::uint32_t first = palette_.Colour(0);
        piece.plain.reserve(static_cast<std::size_t>((width_ + 7) / 8) *
                            static_cast<std::size_t>(height_));
        for (int row = 0; row < height_; ++row) {
            const std::uint32_t* key =
                keys_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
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
        FinishData(piece, kMonoStream, tight_.zlibLevel);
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
        FinishData(piece, kPaletteStream, tight_.zlibLevel);
    }

    void WriteFullColour(PreparedPiece& piece) {
        piece.head.push_back(static_cast<std::uint8_t>(kFullColourStream << 4));
        const int count = Count();
        piece.plain.reserve(static_cast<std::size_t>(count) *
                            static_cast<std::size_t>(tight_.TpixelSize()));
        for (int i = 0; i < count; ++i)
            tight_.PutTpixel(piece.plain, keys_[static_cast<std::size_t>(i)]);
        FinishData(piece, kFullColourStream, std::min(tight_.zlibLevel, kMaxFullColourZlibLevel));
    }

    bool WriteJpeg(PreparedPiece& piece, int x, int y) {
        const bool compressed =
            tight_.jpegDirect
                ? CompressJpeg(pixels_.bytes.data() + static_cast<std::size_t>(y) * pixels_.stride +
                                   static_cast<std::size_t>(x) * 4,
                               pixels_.stride, tight_.jpegLayout, width_, height_,
                               tight_.jpegQuality, tight_.chromaHalved, jpeg_)
                : CompressConverted();
        if (!compressed || jpeg_.size() > kTightMaxLength) return false;
        piece.head.push_back(kJpeg);
        AppendTightLength(piece.head, jpeg_.size());
        piece.head.insert(piece.head.end(), jpeg_.begin(), jpeg_.end());
        return true;
    }

    // The area's pixels through their maxima and shifts to 8-bit RGB, then JPEG.
    bool CompressConverted() {
        const int count = Count();
        rgb_.resize(static_cast<std::size_t>(count) * 3);
        for (int i = 0; i < count; ++i) {
            const Rgb colour = RgbOf(PixelValue(keys_[static_cast<std::size_t>(i)],
                                                tight_.bytesPerPixel, tight_.format.bigEndian != 0),
                                     tight_.format);
            rgb_[3 * static_cast<std::size_t>(i)] = colour.red;
            rgb_[3 * static_cast<std::size_t>(i) + 1] = colour.green;
            rgb_[3 * static_cast<std::size_t>(i) + 2] = colour.blue;
        }
        return CompressJpeg(rgb_.data(), static_cast<std::size_t>(width_) * 3, JpegLayout::kRgb,
                            width_, height_, tight_.jpegQuality, tight_.chromaHalved, jpeg_);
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

namespace {

// Areas of a band are judged in columns of this width: one colour, few colours or many.
constexpr int kAreaWidth = 64;
// A run of single-colour columns narrower than this stays with its neighbours: a rectangle of
// its own costs more than the colour's bits in theirs.
constexpr int kMinSolidColumns = 2;

struct AreaRun {
    int x;
    int width;
    SubrectEncoder::AreaKind kind;
};

bool SameKind(const SubrectEncoder::AreaKind& a, const SubrectEncoder::AreaKind& b) {
    return a.kind == b.kind && (a.kind != SubrectEncoder::Kind::kSolid || a.colour == b.colour);
}

// One band: its columns classified, narrow solid runs given to the few-colour kind, many
// colours to it as well unless JPEG may serve them, and neighbours of one kind joined.
std::vector<AreaRun> BandRuns(SubrectEncoder& encoder, int x, int y, int width, int height,
                              bool jpeg) {
    std::vector<AreaRun> columns;
    for (int column = 0; column < width; column += kAreaWidth) {
        const int w = std::min(kAreaWidth, width - column);
        SubrectEncoder::AreaKind kind = encoder.Classify(x + column, y, w, height);
        if (kind.kind == SubrectEncoder::Kind::kMany && !jpeg)
            kind = {SubrectEncoder::Kind::kFew, 0};
        columns.push_back({x + column, w, kind});
    }
    for (std::size_t i = 0; i < columns.size();) {
        std::size_t end = i + 1;
        while (end < columns.size() && SameKind(columns[end].kind, columns[i].kind)) ++end;
        if (columns[i].kind.kind == SubrectEncoder::Kind::kSolid && end - i < kMinSolidColumns &&
            columns.size() > 1) {
            for (std::size_t k = i; k < end; ++k) columns[k].kind = {SubrectEncoder::Kind::kFew, 0};
        }
        i = end;
    }
    std::vector<AreaRun> runs;
    for (const AreaRun& column : columns) {
        if (!runs.empty() && SameKind(runs.back().kind, column.kind)) {
            runs.back().width += column.width;
        } else {
            runs.push_back(column);
        }
    }
    return runs;
}

}  // namespace

int TightBandHeight(int width) { return std::max(1, kMaxPixels / std::clamp(width, 1, kMaxWidth)); }

void PrepareTight(const PixelRows& pixels, const PixelFormat& format,
                  const EncodeParameters& parameters, RectanglePosition position,
                  std::vector<PreparedPiece>& pieces) {
    const TightFormat tight = TightFormatOf(format, parameters);
    SubrectEncoder encoder(pixels, tight, position);
    for (int x = 0; x < pixels.width; x += kMaxWidth) {
        const int width = std::min(kMaxWidth, pixels.width - x);
        const int bandHeight = TightBandHeight(width);
        for (int y = 0; y < pixels.height; y += bandHeight) {
            const int height = std::min(bandHeight, pixels.height - y);
            for (const AreaRun& run : BandRuns(encoder, x, y, width, height, tight.jpeg)) {
                pieces.push_back(encoder.Encode(run.x, y, run.width, height,
                                                run.kind.kind == SubrectEncoder::Kind::kMany));
            }
        }
    }
}

}  // namespace tessmirel
