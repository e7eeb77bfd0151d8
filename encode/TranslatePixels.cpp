#include "encode/TranslatePixels.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace tessmirel {
namespace {

// Where a channel of the RGB565 source lies.
struct SourceField {
    int position;  // of its least significant bit
    int length;    // 5 or 6
};

constexpr SourceField kRedField{11, 5};
constexpr SourceField kGreenField{5, 6};
constexpr SourceField kBlueField{0, 5};

// One channel's path from the source pixel to the output value: keep the field's top bits
// that survive the reduction to the channel's width, then move them to their place. A channel
// of width n built from a field of length l is the field shifted by n - l (dropping low bits
// when n < l, adding zero bits when n > l); at shift s its lowest bit lands at s, so the field
// bits move by s + n - l - position in all. Of the two shifts one is always 0.
struct ChannelPath {
    std::uint32_t keep = 0;
    int left = 0;
    int right = 0;
};

ChannelPath MakePath(SourceField field, int width, int shift, int pixelBits) {
    if (width == 0 || shift >= pixelBits) return {};
    const int dropped = width < field.length ? field.length - width : 0;
    const int move = shift + width - field.length - field.position;
    // Then every bit lands beyond the pixel. Cutting these off keeps each shift below the
    // width of the lanes the vector code computes in (16 bits for pixels of 1 and 2 bytes).
    if (move >= (pixelBits > 16 ? 32 : 16)) return {};
    ChannelPath path;
    path.keep = ((1u << (field.length - dropped)) - 1u) << (field.position + dropped);
    path.left = move > 0 ? move : 0;
    path.right = move < 0 ? -move : 0;
    return path;
}

struct Paths {
    ChannelPath red, green, blue;
    std::uint32_t pixelMask;
};

inline std::uint32_t Place(std::uint32_t pixel, const ChannelPath& path) {
    return ((pixel & path.keep) << path.left) >> path.right;
}

inline std::uint32_t Translate(std::uint32_t pixel, const Paths& paths) {
    return (Place(pixel, paths.red) | Place(pixel, paths.green) | Place(pixel, paths.blue)) &
           paths.pixelMask;
}

// One pixel at a time: the tail of every frame, and whole frames where no vector code runs.
void TranslateEach(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                   int bytes, bool bigEndian, const Paths& paths) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel =
            std::uint32_t{source[2 * i]} | (std::uint32_t{source[2 * i + 1]} << 8);
        const std::uint32_t v = Translate(pixel, paths);
        std::uint8_t* out = destination + i * static_cast<std::size_t>(bytes);
        for (int b = 0; b < bytes; ++b) {
            out[bigEndian ? bytes - 1 - b : b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
    }
}

// The same steps on several pixels at once, with the compiler's generic vector types: every
// pixel of a frame goes through the same masks and shifts, so whole registers of pixels take
// one instruction per step. Loads and stores go through memcpy, so the frame needs no
// alignment. Written for little-endian hosts, where the source pixels are native 16-bit values.
#if defined(__GNUC__)
constexpr bool kVectorCode = std::endian::native == std::endian::little;

using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));

// Channels whose bits move by the same shifts are moved together: the default format and
// RGB565 need one mask and no real shift at all.
struct Term {
    std::uint32_t keep;
    int left;
    int right;
};

struct Terms {
    Term term[3];
    int count = 0;
};

Terms MergeTerms(const Paths& paths) {
    Terms terms;
    for (const ChannelPath* path : {&paths.red, &paths.green, &paths.blue}) {
        if (path->keep == 0) continue;
        int i = 0;
        while (i < terms.count &&
               (terms.term[i].left != path->left || terms.term[i].right != path->right)) {
            ++i;
        }
        if (i == terms.count) terms.term[terms.count++] = Term{0, path->left, path->right};
        terms.term[i].keep |= path->keep;
    }
    return terms;
}

// Bits above the pixel's width fall out of 16-bit lanes by themselves and out of 32-bit
// lanes because the pixel fills them, so no final mask is needed here.
template <typename Vector, typename Lane, int kTerms>
inline Vector TranslateLanes(Vector pixels, const Terms& terms) {
    Vector v = ((pixels & static_cast<Lane>(terms.term[0].keep)) << terms.term[0].left) >>
               terms.term[0].right;
    for (int t = 1; t < kTerms; ++t) {
        v |= ((pixels & static_cast<Lane>(terms.term[t].keep)) << terms.term[t].left) >>
             terms.term[t].right;
    }
    return v;
}

inline U16x8 SwapBytes(U16x8 v) { return (v >> 8) | (v << 8); }

inline U32x4 SwapBytes(U32x4 v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v & 0xFF00u) << 8) | (v << 24);
}

// Eight pixels per step; returns how many pixels it translated.
template <int kBytes, bool kBigEndian, int kTerms>
std::size_t TranslateBlocks(std::uint8_t* destination, const std::uint8_t* source,
                            std::size_t count, const Terms& terms) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        U16x8 pixels;
        std::memcpy(&pixels, source + 2 * i, sizeof pixels);
        if constexpr (kBytes == 4) {
            // Widen to 32-bit lanes by interleaving with zeros.
            const U16x8 zero{};
            U32x4 low = std::bit_cast<U32x4>(
                __builtin_shufflevector(pixels, zero, 0, 8, 1, 9, 2, 10, 3, 11));
            U32x4 high = std::bit_cast<U32x4>(
                __builtin_shufflevector(pixels, zero, 4, 12, 5, 13, 6, 14, 7, 15));
            low = TranslateLanes<U32x4, std::uint32_t, kTerms>(low, terms);
            high = TranslateLanes<U32x4, std::uint32_t, kTerms>(high, terms);
            if constexpr (kBigEndian) {
                low = SwapBytes(low);
                high = SwapBytes(high);
            }
            std::memcpy(destination + 4 * i, &low, sizeof low);
            std::memcpy(destination + 4 * i + 16, &high, sizeof high);
        } else {
            U16x8 v = TranslateLanes<U16x8, std::uint16_t, kTerms>(pixels, terms);
            if constexpr (kBytes == 1) {
                const U8x8 narrow = __builtin_convertvector(v, U8x8);
                std::memcpy(destination + i, &narrow, sizeof narrow);
            } else {
                if constexpr (kBigEndian) v = SwapBytes(v);
                std::memcpy(destination + 2 * i, &v, sizeof v);
            }
        }
    }
    return i;
}

template <int kBytes, bool kBigEndian>
std::size_t TranslateBlocksOf(std::uint8_t* destination, const std::uint8_t* source,
                              std::size_t count, const Terms& terms) {
    switch (terms.count) {
        case 0:
            return 0;  // every pixel is 0; the scalar steps write it
        case 1:
            return TranslateBlocks<kBytes, kBigEndian, 1>(destination, source, count, terms);
        case 2:
            return TranslateBlocks<kBytes, kBigEndian, 2>(destination, source, count, terms);
        default:
            return TranslateBlocks<kBytes, kBigEndian, 3>(destination, source, count, terms);
    }
}

std::size_t TranslateVector(std::uint8_t* destination, const std::uint8_t* source,
                            std::size_t count, int bytes, bool bigEndian, const Paths& paths) {
    if constexpr (!kVectorCode) return 0;
    const Terms terms = MergeTerms(paths);
    if (bytes == 1) return TranslateBlocksOf<1, false>(destination, source, count, terms);
    if (bytes == 2) {
        return bigEndian ? TranslateBlocksOf<2, true>(destination, source, count, terms)
                         : TranslateBlocksOf<2, false>(destination, source, count, terms);
    }
    return bigEndian ? TranslateBlocksOf<4, true>(destination, source, count, terms)
                     : TranslateBlocksOf<4, false>(destination, source, count, terms);
}
#else
std::size_t TranslateVector(std::uint8_t*, const std::uint8_t*, std::size_t, int, bool,
                            const Paths&) {
    return 0;
}
#endif

}  // namespace

int ChannelWidth(std::int32_t maximum) {
    if (maximum <= 0) return 0;
    std::int64_t m = std::int64_t{maximum} + 1;
    int width = 0;
    while (m > 1) {
        m /= 2;
        ++width;
    }
    return width;
}

bool TranslatePixels(std::uint8_t* destination, const std::uint8_t* source, int bytesPerPixel,
                     int pixelCount, std::uint8_t redShift, std::uint8_t greenShift,
                     std::uint8_t blueShift, std::uint16_t redMax, std::uint16_t greenMax,
                     std::uint16_t blueMax, bool bigEndian) {
    if (pixelCount <= 0) return true;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return true;
    const int pixelBits = 8 * bytesPerPixel;
    const Paths paths{MakePath(kRedField, ChannelWidth(redMax), redShift, pixelBits),
                      MakePath(kGreenField, ChannelWidth(greenMax), greenShift, pixelBits),
                      MakePath(kBlueField, ChannelWidth(blueMax), blueShift, pixelBits),
                      pixelBits == 32 ? 0xFFFFFFFFu : (1u << pixelBits) - 1u};
    const auto count = static_cast<std::size_t>(pixelCount);
    const std::size_t done =
        TranslateVector(destination, source, count, bytesPerPixel, bigEndian, paths);
    TranslateEach(destination + done * static_cast<std::size_t>(bytesPerPixel), source + 2 * done,
                  count - done, bytesPerPixel, bigEndian, paths);
    return true;
}

}  // namespace tessmirel
