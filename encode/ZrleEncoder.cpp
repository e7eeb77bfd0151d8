#include "encode/ZrleEncoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "encode/ColourIndex.h"
#include "encode/EncodingNumbers.h"
#include "encode/PixelBytes.h"
#include "encode/WireBytes.h"

namespace tessmirel {
namespace {

constexpr int kTile = 64;
constexpr int kMaxPaletteColours = 127;  // a palette RLE subencoding holds 128 + size
constexpr int kMaxPackedColours = 16;
// zlib compresses the bit-packed rows of a few colours far better than the runs of the same
// tile (a terminal page: 17.0 KB packed against 18.6 KB by the smallest form before zlib), so
// a packed palette is taken unless it is more than this many times larger before zlib.
constexpr std::size_t kPackedPreference = 4;

// ZRLE's compact pixel: the bytes of a pixel that go on the wire (from byte `first`, `count` of
// them). Three bytes when the format is true colour of 32 bits, depth at most 24, and every
// channel lies in the low three or the high three bytes of the value; else the whole pixel.
struct CompactPixel {
    int first = 0;
    int count = 0;
};

std::uint64_t ChannelBits(unsigned maximum, unsigned shift) {
    if (maximum == 0) return 0;
    if (shift >= 32) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(maximum) << shift;
}

CompactPixel CompactPixelOf(const PixelFormat& format) {
    const int bytesPerPixel = format.bitsPerPixel / 8;
    if (format.trueColour != 0 && format.bitsPerPixel == 32 && format.depth <= 24) {
        const std::uint64_t used = ChannelBits(format.redMax, format.redShift) |
                                   ChannelBits(format.greenMax, format.greenShift) |
                                   ChannelBits(format.blueMax, format.blueShift);
        const bool big = format.bigEndian != 0;
        // The value's low bytes come first in memory when little-endian.
        if (used < (std::uint64_t{1} << 24)) return {big ? 1 : 0, 3};
        if ((used & 0xFFu) == 0 && used < (std::uint64_t{1} << 32)) return {big ? 0 : 1, 3};
    }
    return {0, bytesPerPixel};
}

std::size_t RunLengthBytes(int length) { return static_cast<std::size_t>(length - 1) / 255 + 1; }

void PutRunLength(std::vector<std::uint8_t>& out, int length) {
    int rest = length - 1;
    for (; rest >= 255; rest -= 255) out.push_back(255);
    out.push_back(static_cast<std::uint8_t>(rest));
}

int PackedBits(int colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : 4; }

struct Run {
    std::uint32_t colour;
    int length;
    int index;  // in the palette, or -1 once it is full
};

// Encodes tiles one after another; its buffers are reused from tile to tile.
class TileEncoder {
public:
    TileEncoder(const PixelRows& pixels, int bytesPerPixel, CompactPixel compact)
        : pixels_(pixels), bytesPerPixel_(bytesPerPixel), compact_(compact) {}

    void Encode(int x, int y, int width, int height, std::vector<std::uint8_t>& out) {
        width_ = width;
        height_ = height;
        GatherKeys(pixels_.bytes.data(), pixels_.stride, bytesPerPixel_, x, y, width, height,
                   keys_);
        FindRuns();
        const Sizes sizes = Measure();
        if (palette_.Size() == 1) {
            out.push_back(1);
            PutCompact(out, keys_[0]);
        } else if (sizes.best == sizes.raw) {
            WriteRaw(out);
        } else if (sizes.best == sizes.packed) {
            WritePacked(out);
        } else if (sizes.best == sizes.paletteRle) {
            WritePaletteRle(out);
        } else {
            WritePlainRle(out);
        }
    }

private:
    static constexpr std::size_t kNever = ~std::size_t{0};

    struct Sizes {
        std::size_t raw, packed, plainRle, paletteRle, best;
    };

    void FindRuns() {
        runs_.clear();
        palette_.Clear();
        const int count = width_ * height_;
        int start = 0;
        while (start < count) {
            const std::uint32_t colour = keys_[start];
            int end = start + 1;
            while (end < count && keys_[end] == colour) ++end;
            // The palette is looked up once per run; once full, it is abandoned.
            const int index = palette_.Full() ? -1 : palette_.Insert(colour);
            runs_.push_back({colour, end - start, index});
            start = end;
        }
    }

    Sizes Measure() const {
        const std::size_t cp = static_cast<std::size_t>(compact_.count);
        const std::size_t pixelsCount = static_cast<std::size_t>(width_ * height_);
        Sizes sizes{1 + pixelsCount * cp, kNever, 1 + runs_.size() * cp, kNever, 0};
        std::size_t lengthBytes = 0;
        std::size_t paletteRunBytes = 0;
        for (const Run& run : runs_) {
            const std::size_t bytes = RunLengthBytes(run.length);
            lengthBytes += bytes;
            paletteRunBytes += run.length == 1 ? 1 : 1 + bytes;
        }
        sizes.plainRle += lengthBytes;
        const int colours = palette_.Full() ? 0 : palette_.Size();
        if (colours >= 2) {
            const std::size_t paletteBytes = static_cast<std::size_t>(colours) * cp;
            sizes.paletteRle = 1 + paletteBytes + paletteRunBytes;
            if (colours <= kMaxPackedColours) {
                const std::size_t rowBytes = (static_cast<std::size_t>(width_) *
                                                  static_cast<std::size_t>(PackedBits(colours)) +
                                              7) /
                                             8;
                sizes.packed = 1 + paletteBytes + rowBytes * static_cast<std::size_t>(height_);
            }
        }
        sizes.best = std::min({sizes.raw, sizes.packed, sizes.plainRle, sizes.paletteRle});
        if (sizes.packed <= sizes.best * kPackedPreference) sizes.best = sizes.packed;
        return sizes;
    }

    void PutCompact(std::vector<std::uint8_t>& out, std::uint32_t key) const {
        for (int i = compact_.first; i < compact_.first + compact_.count; ++i) {
            out.push_back(static_cast<std::uint8_t>(key >> (8 * i)));
        }
    }

    void PutPalette(std::vector<std::uint8_t>& out) const {
        for (int i = 0; i < palette_.Size(); ++i) PutCompact(out, palette_.Colour(i));
    }

    void WriteRaw(std::vector<std::uint8_t>& out) const {
        out.push_back(0);
        const int count = width_ * height_;
        for (int i = 0; i < count; ++i) PutCompact(out, keys_[i]);
    }

    void WritePlainRle(std::vector<std::uint8_t>& out) const {
        out.push_back(128);
        for (const Run& run : runs_) {
            PutCompact(out, run.colour);
            PutRunLength(out, run.length);
        }
    }

    void WritePaletteRle(std::vector<std::uint8_t>& out) const {
        out.push_back(static_cast<std::uint8_t>(128 + palette_.Size()));
        PutPalette(out);
        for (const Run& run : runs_) {
            if (run.length == 1) {
                out.push_back(static_cast<std::uint8_t>(run.index));
            } else {
                out.push_back(static_cast<std::uint8_t>(run.index | 0x80));
                PutRunLength(out, run.length);
            }
        }
    }

    // Indices of `bits` each, most significant first, every row starting on a new byte.
    void WritePacked(std::vector<std::uint8_t>& out) {
        out.push_back(static_cast<std::uint8_t>(palette_.Size()));
        PutPalette(out);
        int position = 0;
        for (const Run& run : runs_) {
            for (int i = 0; i < run.length; ++i)
                indices_[position++] = static_cast<std::uint8_t>(run.index);
        }
        const int bits = PackedBits(palette_.Size());
        for (int row = 0; row < height_; ++row) {
            const std::uint8_t* index = indices_ + row * width_;
            unsigned byte = 0;
            int filled = 0;
            for (int column = 0; column < width_; ++column) {
                byte = (byte << bits) | index[column];
                filled += bits;
                if (filled == 8) {
                    out.push_back(static_cast<std::uint8_t>(byte));
                    byte = 0;
                    filled = 0;
                }
            }
            if (filled != 0) out.push_back(static_cast<std::uint8_t>(byte << (8 - filled)));
        }
    }

    const PixelRows& pixels_;
    int bytesPerPixel_;
    CompactPixel compact_;
    int width_ = 0;
    int height_ = 0;
    std::uint32_t keys_[kTile * kTile];
    std::uint8_t indices_[kTile * kTile];
    std::vector<Run> runs_;
    ColourIndex palette_{kMaxPaletteColours};
};

}  // namespace

void PrepareZrle(const PixelRows& pixels, const PixelFormat& format,
                 const EncodeParameters& parameters, RectanglePosition position,
                 std::vector<PreparedPiece>& pieces) {
    const int bytesPerPixel = format.bitsPerPixel / 8;
    PreparedPiece piece;
    AppendRectangleHeader(piece.head, position.x, position.y, pixels.width, pixels.height,
                          encoding::kZrle);
    piece.stream = ZlibStream::kZrle;
    piece.zlibLevel = parameters.compressLevel;
    auto tiles = std::make_unique<TileEncoder>(pixels, bytesPerPixel, CompactPixelOf(format));
    for (int y = 0; y < pixels.height; y += kTile) {
        for (int x = 0; x < pixels.width; x += kTile) {
            tiles->Encode(x, y, std::min(kTile, pixels.width - x),
                          std::min(kTile, pixels.height - y), piece.plain);
        }
    }
    pieces.push_back(std::move(piece));
}

}  // namespace tessmirel
