#include "encode/PixelTranslator.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace tessmirel {
namespace {

// Where a channel lies in a frame pixel.
struct Field {
    int position;  // of its least significant bit
    int bits;
};

struct Fields {
    Field red, green, blue;
};

constexpr Fields FieldsOf(FramePixelForm form) {
    return form == FramePixelForm::Xrgb8888 ? Fields{{16, 8}, {8, 8}, {0, 8}}
                                            : Fields{{11, 5}, {5, 6}, {0, 5}};
}

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

std::uint32_t PixelMask(int bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u; }

// The width n of a maximum 2^n - 1, or -1 for a maximum of another form.
int FullWidth(std::uint32_t maximum) {
    if ((maximum & (maximum + 1)) != 0) return -1;
    return std::popcount(maximum);
}

// The pixel's bytes reversed, for a big-endian format: the tables and the vector code then
// write the pixel's bytes in address order from its lowest byte up in either byte order.
std::uint32_t ReverseBytes(std::uint32_t v, int bytes) {
    std::uint32_t r = 0;
    for (int b = 0; b < bytes; ++b) r |= ((v >> (8 * b)) & 0xFFu) << (8 * (bytes - 1 - b));
    return r;
}

std::uint32_t Placed(std::uint32_t value, int shift, int bytes) {
    if (shift >= 8 * bytes) return 0;
    return static_cast<std::uint32_t>((std::uint64_t{value} << shift) & PixelMask(bytes));
}

std::uint32_t ApplyStep(const PixelTranslator::Step& step, std::uint32_t pixel) {
    if (step.kind == PixelTranslator::StepKind::Move)
        return ((pixel & step.keep) << step.left) >> step.right;
    const std::uint32_t x = ((pixel >> step.right) & 0xFFu) * step.maximum + 128u;
    return ((x + (x >> 8)) >> 8) << step.left;
}

// A move of the source bits `keep` by `move` places, cut to what lands at or above `floor` and
// within the pixel. Adds nothing when no bit is left.
void AddMove(PixelTranslator::Plan& plan, std::uint32_t keep, int move, int floor, int pixelBits,
             bool& fits) {
    for (int bit = 0; bit < 32; ++bit) {
        const int to = bit + move;
        if (to < floor || to >= pixelBits) keep &= ~(1u << bit);
    }
    if (keep == 0) return;
    const int left = move > 0 ? move : 0;
    const int right = move < 0 ? -move : 0;
    for (int i = 0; i < plan.count; ++i) {
        PixelTranslator::Step& step = plan.steps[static_cast<std::size_t>(i)];
        if (step.kind == PixelTranslator::StepKind::Move && step.left == left &&
            step.right == right) {
            step.keep |= keep;
            return;
        }
    }
    if (plan.count == PixelTranslator::kMaxSteps) {
        fits = false;
        return;
    }
    plan.steps[static_cast<std::size_t>(plan.count++)] = {PixelTranslator::StepKind::Move, keep,
                                                          left, right, 0};
}

// The steps of one channel; false when no step form gives this channel.
bool AddChannel(PixelTranslator::Plan& plan, Field field, std::uint32_t maximum, int shift,
                int pixelBits, bool scalesAllowed) {
    if (maximum == 0 || shift >= pixelBits) return true;
    const std::uint32_t fieldMask = ((1u << field.bits) - 1u) << field.position;
    const int width = FullWidth(maximum);
    bool fits = true;
    if (width >= field.bits) {
        // The field's bits repeated from the top of the channel downwards.
        for (int low = shift + width - field.bits; low + field.bits > shift; low -= field.bits)
            AddMove(plan, fieldMask, low - field.position, shift, pixelBits, fits);
        return fits;
    }
    if (width == field.bits - 1) {
        // One bit fewer: rounding then gives the same as dropping the lowest bit.
        AddMove(plan, fieldMask & ~(1u << field.position), shift - field.position - 1, shift,
                pixelBits, fits);
        return fits;
    }
    if (!scalesAllowed || maximum > 255 || plan.count == PixelTranslator::kMaxSteps) return false;
    plan.steps[static_cast<std::size_t>(plan.count++)] = {PixelTranslator::StepKind::Scale, 0,
                                                          shift, field.position, maximum};
    return true;
}

#if defined(__GNUC__)
constexpr bool kVectorCode = kLittleEndianHost;

using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));

template <typename Vector, typename Lane>
inline Vector RunPlan(Vector pixels, const PixelTranslator::Plan& plan) {
    Vector v{};
    for (int i = 0; i < plan.count; ++i) {
        const PixelTranslator::Step& step = plan.steps[static_cast<std::size_t>(i)];
        if (step.kind == PixelTranslator::StepKind::Move) {
            v |= ((pixels & static_cast<Lane>(step.keep)) << step.left) >> step.right;
        } else {
            const Vector x = ((pixels >> step.right) & static_cast<Lane>(0xFF)) *
                                 static_cast<Lane>(step.maximum) +
                             static_cast<Lane>(128);
            v |= ((x + (x >> 8)) >> 8) << step.left;
        }
    }
    return v;
}

inline U16x8 SwapBytes(U16x8 v) { return (v >> 8) | (v << 8); }

inline U32x4 SwapBytes(U32x4 v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v & 0xFF00u) << 8) | (v << 24);
}

// Stores eight translated pixels held in two 32-bit lane vectors, cut to the pixel's size (the
// low bytes of each lane on this little-endian host).
template <int kBytes, bool kBigEndian>
inline void StoreLanes(std::uint8_t* out, U32x4 low, U32x4 high) {
    if constexpr (kBytes == 4) {
        if constexpr (kBigEndian) {
            low = SwapBytes(low);
            high = SwapBytes(high);
        }
        std::memcpy(out, &low, sizeof low);
        std::memcpy(out + sizeof low, &high, sizeof high);
    } else if constexpr (kBytes == 2) {
        U16x8 narrow = __builtin_shufflevector(
            std::bit_cast<U16x8>(low), std::bit_cast<U16x8>(high), 0, 2, 4, 6, 8, 10, 12, 14);
        if constexpr (kBigEndian) narrow = SwapBytes(narrow);
        std::memcpy(out, &narrow, sizeof narrow);
    } else {
        const U8x8 narrow = __builtin_shufflevector(
            std::bit_cast<U8x16>(low), std::bit_cast<U8x16>(high), 0, 4, 8, 12, 16, 20, 24, 28);
        std::memcpy(out, &narrow, sizeof narrow);
    }
}

// Loads eight frame pixels, runs `lanes` on them in lanes wide enough for the output and
// stores the result; returns how many pixels it translated. Loads and stores go through memcpy,
// so neither buffer needs alignment.
template <FramePixelForm kForm, int kBytes, bool kBigEndian, typename Lanes>
std::size_t ForEachBlock(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                         const Lanes& lanes) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint8_t* out = destination + static_cast<std::size_t>(kBytes) * i;
        if constexpr (kForm == FramePixelForm::Xrgb8888) {
            U32x4 low;
            U32x4 high;
            std::memcpy(&low, source + 4 * i, sizeof low);
            std::memcpy(&high, source + 4 * i + sizeof low, sizeof high);
            StoreLanes<kBytes, kBigEndian>(out, lanes(low), lanes(high));
        } else {
            U16x8 pixels;
            std::memcpy(&pixels, source + 2 * i, sizeof pixels);
            if constexpr (kBytes == 4) {
                // Widen to 32-bit lanes by interleaving with zeros.
                const U16x8 zero{};
                const U32x4 low = std::bit_cast<U32x4>(
                    __builtin_shufflevector(pixels, zero, 0, 8, 1, 9, 2, 10, 3, 11));
                const U32x4 high = std::bit_cast<U32x4>(
                    __builtin_shufflevector(pixels, zero, 4, 12, 5, 13, 6, 14, 7, 15));
                StoreLanes<kBytes, kBigEndian>(out, lanes(low), lanes(high));
            } else {
                U16x8 v = lanes(pixels);
                if constexpr (kBytes == 1) {
                    const U8x8 narrow = __builtin_convertvector(v, U8x8);
                    std::memcpy(out, &narrow, sizeof narrow);
                } else {
                    if constexpr (kBigEndian) v = SwapBytes(v);
                    std::memcpy(out, &v, sizeof v);
                }
            }
        }
    }
    return i;
}

// A plan of kMoves moves and nothing else, with the count known to the compiler so that the
// moves stay in registers and unroll: the common formats need one to five.
template <FramePixelForm kForm, int kBytes, bool kBigEndian, int kMoves>
std::size_t TranslateMoves(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                           const PixelTranslator::Plan& plan) {
    std::array<std::uint32_t, kMoves> keep{};
    std::array<int, kMoves> left{};
    std::array<int, kMoves> right{};
    for (int m = 0; m < kMoves; ++m) {
        const PixelTranslator::Step& step = plan.steps[static_cast<std::size_t>(m)];
        keep[static_cast<std::size_t>(m)] = step.keep;
        left[static_cast<std::size_t>(m)] = step.left;
        right[static_cast<std::size_t>(m)] = step.right;
    }
    auto lanes = [&](auto pixels) {
        using Vector = decltype(pixels);
        using Lane = std::remove_reference_t<decltype(pixels[0])>;
        Vector v{};
        for (std::size_t m = 0; m < static_cast<std::size_t>(kMoves); ++m)
            v |= ((pixels & static_cast<Lane>(keep[m])) << left[m]) >> right[m];
        return v;
    };
    return ForEachBlock<kForm, kBytes, kBigEndian>(destination, source, count, lanes);
}

// A plan of kScales scales of an Xrgb8888 frame's channels and nothing else. The low and the
// high halves of eight pixels are gathered into one 16-bit lane each, where the channels are
// taken out, multiplied and divided by 255 with one instruction a step for all eight pixels.
template <int kBytes, bool kBigEndian, int kScales>
std::size_t TranslateScales(std::uint8_t* destination, const std::uint8_t* source,
                            std::size_t count, const PixelTranslator::Plan& plan) {
    std::array<int, kScales> from{};
    std::array<bool, kScales> upper{};
    std::array<int, kScales> to{};
    std::array<std::uint16_t, kScales> maximum{};
    for (int c = 0; c < kScales; ++c) {
        const PixelTranslator::Step& step = plan.steps[static_cast<std::size_t>(c)];
        upper[static_cast<std::size_t>(c)] = step.right >= 16;
        from[static_cast<std::size_t>(c)] = step.right % 16;
        to[static_cast<std::size_t>(c)] = step.left;
        maximum[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(step.maximum);
    }
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        U16x8 low;
        U16x8 high;
        std::memcpy(&low, source + 4 * i, sizeof low);
        std::memcpy(&high, source + 4 * i + sizeof low, sizeof high);
        const U16x8 lowHalves = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
        const U16x8 highHalves = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
        U16x8 narrow{};
        U32x4 wideLow{};
        U32x4 wideHigh{};
        for (std::size_t c = 0; c < static_cast<std::size_t>(kScales); ++c) {
            const U16x8 v =
                ((upper[c] ? highHalves : lowHalves) >> from[c]) & static_cast<std::uint16_t>(0xFF);
            // The nearest value of v x maximum / 255: t = v x maximum + 128, then (t + t / 256) /
            // 256.
            U16x8 x = v * maximum[c] + static_cast<std::uint16_t>(128);
            x = (x + (x >> 8)) >> 8;
            if constexpr (kBytes == 4) {
                const U16x8 zero{};
                wideLow |=
                    std::bit_cast<U32x4>(__builtin_shufflevector(x, zero, 0, 8, 1, 9, 2, 10, 3, 11))
                    << to[c];
                wideHigh |= std::bit_cast<U32x4>(
                                __builtin_shufflevector(x, zero, 4, 12, 5, 13, 6, 14, 7, 15))
                            << to[c];
            } else {
                narrow |= x << to[c];
            }
        }
        std::uint8_t* out = destination + static_cast<std::size_t>(kBytes) * i;
        if constexpr (kBytes == 4) {
            StoreLanes<kBytes, kBigEndian>(out, wideLow, wideHigh);
        } else if constexpr (kBytes == 2) {
            if constexpr (kBigEndian) narrow = SwapBytes(narrow);
            std::memcpy(out, &narrow, sizeof narrow);
        } else {
            const U8x8 bytes = __builtin_convertvector(narrow, U8x8);
            std::memcpy(out, &bytes, sizeof bytes);
        }
    }
    return i;
}

// Any other plan, its steps read as it goes.
template <FramePixelForm kForm, int kBytes, bool kBigEndian>
std::size_t TranslateAnyPlan(std::uint8_t* destination, const std::uint8_t* source,
                             std::size_t count, const PixelTranslator::Plan& plan) {
    auto lanes = [&](auto pixels) {
        using Lane = std::remove_reference_t<decltype(pixels[0])>;
        return RunPlan<decltype(pixels), Lane>(pixels, plan);
    };
    return ForEachBlock<kForm, kBytes, kBigEndian>(destination, source, count, lanes);
}

template <FramePixelForm kForm, int kBytes, bool kBigEndian>
std::size_t TranslateBlocks(std::uint8_t* destination, const std::uint8_t* source,
                            std::size_t count, const PixelTranslator::Plan& plan) {
    bool allMoves = true;
    bool allScales = true;
    for (int i = 0; i < plan.count; ++i) {
        const bool move =
            plan.steps[static_cast<std::size_t>(i)].kind == PixelTranslator::StepKind::Move;
        allMoves = allMoves && move;
        allScales = allScales && !move;
    }
    if (allMoves) {
        switch (plan.count) {
            case 1:
                return TranslateMoves<kForm, kBytes, kBigEndian, 1>(destination, source, count,
                                                                    plan);
            case 2:
                return TranslateMoves<kForm, kBytes, kBigEndian, 2>(destination, source, count,
                                                                    plan);
            case 3:
                return TranslateMoves<kForm, kBytes, kBigEndian, 3>(destination, source, count,
                                                                    plan);
            case 4:
                return TranslateMoves<kForm, kBytes, kBigEndian, 4>(destination, source, count,
                                                                    plan);
            case 5:
                return TranslateMoves<kForm, kBytes, kBigEndian, 5>(destination, source, count,
                                                                    plan);
            case 6:
                return TranslateMoves<kForm, kBytes, kBigEndian, 6>(destination, source, count,
                                                                    plan);
            default:
                break;
        }
    }
    if constexpr (kForm == FramePixelForm::Xrgb8888) {
        if (allScales) {
            switch (plan.count) {
                case 1:
                    return TranslateScales<kBytes, kBigEndian, 1>(destination, source, count, plan);
                case 2:
                    return TranslateScales<kBytes, kBigEndian, 2>(destination, source, count, plan);
                case 3:
                    return TranslateScales<kBytes, kBigEndian, 3>(destination, source, count, plan);
                default:
                    break;
            }
        }
    }
    return TranslateAnyPlan<kForm, kBytes, kBigEndian>(destination, source, count, plan);
}

// The 8-bit value of a 5-bit channel is its bits repeated, (v << 3) | (v >> 2), which is
// v x 33 / 4; of a 6-bit one (v << 2) | (v >> 4), which is v x 65 / 16. Both products fit
// 16-bit lanes, so eight pixels take one multiplication per channel; the low and the high
// halves of the 32-bit pixels are then interleaved.
template <bool kBigEndian>
std::size_t TranslateWiden565(std::uint8_t* destination, const std::uint8_t* source,
                              std::size_t count, const PixelTranslator::Plan& plan) {
    std::array<int, 3> shift{};
    std::array<std::uint16_t, 3> lowMask{};
    std::array<std::uint16_t, 3> highMask{};
    for (std::size_t c = 0; c < 3; ++c) {
        shift[c] = plan.widenShifts[c] % 16;
        lowMask[c] = plan.widenShifts[c] < 16 ? 0xFFFF : 0;
        highMask[c] = static_cast<std::uint16_t>(~lowMask[c]);
    }
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        U16x8 p;
        std::memcpy(&p, source + 2 * i, sizeof p);
        const U16x8 red = ((p >> 11) * static_cast<std::uint16_t>(33)) >> 2;
        const U16x8 green =
            (((p >> 5) & static_cast<std::uint16_t>(63)) * static_cast<std::uint16_t>(65)) >> 4;
        const U16x8 blue =
            ((p & static_cast<std::uint16_t>(31)) * static_cast<std::uint16_t>(33)) >> 2;
        const U16x8 placedRed = red << shift[0];
        const U16x8 placedGreen = green << shift[1];
        const U16x8 placedBlue = blue << shift[2];
        const U16x8 low =
            (placedRed & lowMask[0]) | (placedGreen & lowMask[1]) | (placedBlue & lowMask[2]);
        const U16x8 high =
            (placedRed & highMask[0]) | (placedGreen & highMask[1]) | (placedBlue & highMask[2]);
        const U32x4 first =
            std::bit_cast<U32x4>(__builtin_shufflevector(low, high, 0, 8, 1, 9, 2, 10, 3, 11));
        const U32x4 second =
            std::bit_cast<U32x4>(__builtin_shufflevector(low, high, 4, 12, 5, 13, 6, 14, 7, 15));
        StoreLanes<4, kBigEndian>(destination + 4 * i, first, second);
    }
    return i;
}

// The channels widened to 8 bits as TranslateWiden565() does, then each scaled to its maximum
// in the same 16-bit lanes: t = v x maximum + 128, (t + t / 256) / 256.
template <int kBytes, bool kBigEndian>
std::size_t TranslateScale565(std::uint8_t* destination, const std::uint8_t* source,
                              std::size_t count, const PixelTranslator::Plan& plan) {
    const std::array<std::uint16_t, 3> maximum = plan.scaleMaxima;
    std::array<int, 3> shift{};
    for (std::size_t c = 0; c < 3; ++c) shift[c] = maximum[c] != 0 ? plan.widenShifts[c] : 0;
    auto scale = [](U16x8 v, std::uint16_t m) {
        const U16x8 t = v * m + static_cast<std::uint16_t>(128);
        return (t + (t >> 8)) >> 8;
    };
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        U16x8 p;
        std::memcpy(&p, source + 2 * i, sizeof p);
        const U16x8 red = ((p >> 11) * static_cast<std::uint16_t>(33)) >> 2;
        const U16x8 green =
            (((p >> 5) & static_cast<std::uint16_t>(63)) * static_cast<std::uint16_t>(65)) >> 4;
        const U16x8 blue =
            ((p & static_cast<std::uint16_t>(31)) * static_cast<std::uint16_t>(33)) >> 2;
        U16x8 v = (scale(red, maximum[0]) << shift[0]) | (scale(green, maximum[1]) << shift[1]) |
                  (scale(blue, maximum[2]) << shift[2]);
        std::uint8_t* out = destination + static_cast<std::size_t>(kBytes) * i;
        if constexpr (kBytes == 1) {
            const U8x8 narrow = __builtin_convertvector(v, U8x8);
            std::memcpy(out, &narrow, sizeof narrow);
        } else {
            if constexpr (kBigEndian) v = SwapBytes(v);
            std::memcpy(out, &v, sizeof v);
        }
    }
    return i;
}

template <FramePixelForm kForm>
std::size_t TranslateVector(std::uint8_t* destination, const std::uint8_t* source,
                            std::size_t count, int bytes, bool bigEndian,
                            const PixelTranslator::Plan& plan) {
    if constexpr (kForm == FramePixelForm::Rgb565) {
        if (plan.kind == PixelTranslator::PlanKind::Widen565) {
            return bigEndian ? TranslateWiden565<true>(destination, source, count, plan)
                             : TranslateWiden565<false>(destination, source, count, plan);
        }
        if (plan.kind == PixelTranslator::PlanKind::Scale565) {
            if (bytes == 1) return TranslateScale565<1, false>(destination, source, count, plan);
            return bigEndian ? TranslateScale565<2, true>(destination, source, count, plan)
                             : TranslateScale565<2, false>(destination, source, count, plan);
        }
    }
    if (plan.count == 0) return 0;  // every pixel is 0; the tables write it
    if (bytes == 1) return TranslateBlocks<kForm, 1, false>(destination, source, count, plan);
    if (bytes == 2) {
        return bigEndian ? TranslateBlocks<kForm, 2, true>(destination, source, count, plan)
                         : TranslateBlocks<kForm, 2, false>(destination, source, count, plan);
    }
    return bigEndian ? TranslateBlocks<kForm, 4, true>(destination, source, count, plan)
                     : TranslateBlocks<kForm, 4, false>(destination, source, count, plan);
}
#else
constexpr bool kVectorCode = false;

template <FramePixelForm kForm>
std::size_t TranslateVector(std::uint8_t*, const std::uint8_t*, std::size_t, int, bool,
                            const PixelTranslator::Plan&) {
    return 0;
}
#endif

// One pixel at a time through the tables: the tail of every run, and whole runs where no
// vector plan exists.
template <FramePixelForm kForm, int kBytes>
void TranslateEach(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                   const std::array<std::uint32_t, 256>& red,
                   const std::array<std::uint32_t, 256>& green,
                   const std::array<std::uint32_t, 256>& blue) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v;
        if constexpr (kForm == FramePixelForm::Xrgb8888) {
            const std::uint8_t* at = source + 4 * i;
            v = red[at[2]] | green[at[1]] | blue[at[0]];
        } else {
            const std::uint32_t p =
                std::uint32_t{source[2 * i]} | (std::uint32_t{source[2 * i + 1]} << 8);
            v = red[p >> 11] | green[(p >> 5) & 0x3Fu] | blue[p & 0x1Fu];
        }
        std::uint8_t* out = destination + static_cast<std::size_t>(kBytes) * i;
        for (int b = 0; b < kBytes; ++b) out[b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
}

template <FramePixelForm kForm>
void TranslateEachOf(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                     int bytes, const std::array<std::uint32_t, 256>& red,
                     const std::array<std::uint32_t, 256>& green,
                     const std::array<std::uint32_t, 256>& blue) {
    switch (bytes) {
        case 1:
            return TranslateEach<kForm, 1>(destination, source, count, red, green, blue);
        case 2:
            return TranslateEach<kForm, 2>(destination, source, count, red, green, blue);
        default:
            return TranslateEach<kForm, 4>(destination, source, count, red, green, blue);
    }
}

}  // namespace

std::uint32_t ScaleChannel(std::uint32_t value, int sourceBits, std::uint32_t maximum) {
    if (maximum == 0) return 0;
    const int width = FullWidth(maximum);
    if (width >= sourceBits) {
        std::uint32_t out = 0;
        for (int low = width - sourceBits; low + sourceBits > 0; low -= sourceBits)
            out |= low >= 0 ? value << low : value >> -low;
        return out;
    }
    const std::uint64_t top = (std::uint64_t{1} << sourceBits) - 1;
    return static_cast<std::uint32_t>((std::uint64_t{value} * maximum + (top - 1) / 2) / top);
}

PixelTranslator::PixelTranslator(FramePixelForm source, const TranslationTarget& target)
    : source_(source), target_(target) {
    const int bytes = target_.bytesPerPixel;
    if (bytes != 1 && bytes != 2 && bytes != 4) return;
    BuildTables();
    BuildPlan();
}

void PixelTranslator::BuildTables() {
    const Fields fields = FieldsOf(source_);
    const int bytes = target_.bytesPerPixel;
    auto fill = [&](std::array<std::uint32_t, 256>& table, Field field, std::uint32_t maximum,
                    int shift) {
        for (std::uint32_t v = 0; v < (1u << field.bits); ++v) {
            const std::uint32_t placed = Placed(ScaleChannel(v, field.bits, maximum), shift, bytes);
            table[v] = target_.bigEndian ? ReverseBytes(placed, bytes) : placed;
        }
    };
    fill(red_, fields.red, target_.redMax, target_.redShift);
    fill(green_, fields.green, target_.greenMax, target_.greenShift);
    fill(blue_, fields.blue, target_.blueMax, target_.blueShift);
}

void PixelTranslator::BuildPlan() {
    if (!kVectorCode) return;
    const Fields fields = FieldsOf(source_);
    const int pixelBits = 8 * target_.bytesPerPixel;
    // Scales run on 8-bit channels in 32-bit lanes; the RGB565 frame's narrowings go through the
    // tables.
    const bool scales = source_ == FramePixelForm::Xrgb8888;
    Plan plan;
    if (!AddChannel(plan, fields.red, target_.redMax, target_.redShift, pixelBits, scales) ||
        !AddChannel(plan, fields.green, target_.greenMax, target_.greenShift, pixelBits, scales) ||
        !AddChannel(plan, fields.blue, target_.blueMax, target_.blueShift, pixelBits, scales)) {
        BuildScale565Plan();
        return;
    }
    // The plan must give every channel value exactly what the tables hold (before the byte
    // order, which the vector code applies at its store).
    const std::uint32_t mask = PixelMask(target_.bytesPerPixel);
    const Field channelFields[] = {fields.red, fields.green, fields.blue};
    const std::array<std::uint32_t, 256>* tables[] = {&red_, &green_, &blue_};
    for (int c = 0; c < 3; ++c) {
        const Field field = channelFields[c];
        for (std::uint32_t v = 0; v < (1u << field.bits); ++v) {
            std::uint32_t result = 0;
            for (int i = 0; i < plan.count; ++i)
                result |= ApplyStep(plan.steps[static_cast<std::size_t>(i)], v << field.position);
            result &= mask;
            if (target_.bigEndian) result = ReverseBytes(result, target_.bytesPerPixel);
            if (result != (*tables[c])[v]) return;
        }
    }
    bool anyScale = false;
    for (int i = 0; i < plan.count; ++i)
        anyScale = anyScale || plan.steps[static_cast<std::size_t>(i)].kind == StepKind::Scale;
    plan.kind = anyScale ? PlanKind::Scales : PlanKind::Moves;
    const int shifts[3] = {target_.redShift, target_.greenShift, target_.blueShift};
    const std::uint16_t maxima[3] = {target_.redMax, target_.greenMax, target_.blueMax};
    bool widens = source_ == FramePixelForm::Rgb565 && target_.bytesPerPixel == 4;
    for (int c = 0; c < 3; ++c) {
        widens = widens && maxima[c] == 255 && shifts[c] % 8 == 0 && shifts[c] < 32;
        plan.widenShifts[static_cast<std::size_t>(c)] = shifts[c];
    }
    // The same bytes as the moves, which the check above held against the tables.
    if (widens) plan.kind = PlanKind::Widen565;
    plan_ = plan;
}

bool PixelTranslator::BuildScale565Plan() {
    if (source_ != FramePixelForm::Rgb565 || target_.bytesPerPixel > 2) return false;
    const int pixelBits = 8 * target_.bytesPerPixel;
    const Fields fields = FieldsOf(source_);
    const Field channelFields[] = {fields.red, fields.green, fields.blue};
    const std::uint16_t maxima[] = {target_.redMax, target_.greenMax, target_.blueMax};
    const int shifts[] = {target_.redShift, target_.greenShift, target_.blueShift};
    const std::array<std::uint32_t, 256>* tables[] = {&red_, &green_, &blue_};
    Plan plan;
    for (int c = 0; c < 3; ++c) {
        const std::size_t at = static_cast<std::size_t>(c);
        // A channel that lands beyond the pixel contributes nothing.
        const std::uint16_t maximum = shifts[c] < pixelBits ? maxima[c] : 0;
        if (maximum > 255) return false;
        plan.scaleMaxima[at] = maximum;
        plan.widenShifts[at] = shifts[c];
        const Field field = channelFields[c];
        for (std::uint32_t v = 0; v < (1u << field.bits); ++v) {
            const std::uint32_t eight = field.bits == 5 ? (v * 33) >> 2 : (v * 65) >> 4;
            const std::uint32_t t = eight * maximum + 128;
            std::uint32_t result = maximum == 0 ? 0
                                                : (((t + (t >> 8)) >> 8) << shifts[c]) &
                                                      PixelMask(target_.bytesPerPixel);
            if (target_.bigEndian) result = ReverseBytes(result, target_.bytesPerPixel);
            if (result != (*tables[c])[v]) return false;
        }
    }
    plan.kind = PlanKind::Scale565;
    plan_ = plan;
    return true;
}

void PixelTranslator::Translate(std::uint8_t* destination, const std::uint8_t* source,
                                std::size_t count) const {
    const int bytes = target_.bytesPerPixel;
    if (count == 0 || (bytes != 1 && bytes != 2 && bytes != 4)) return;
    const std::size_t sourceBytes = static_cast<std::size_t>(FrameBytesPerPixel(source_));
    std::size_t done = 0;
    if (plan_.kind != PlanKind::None) {
        done = source_ == FramePixelForm::Xrgb8888
                   ? TranslateVector<FramePixelForm::Xrgb8888>(destination, source, count, bytes,
                                                               target_.bigEndian, plan_)
                   : TranslateVector<FramePixelForm::Rgb565>(destination, source, count, bytes,
                                                             target_.bigEndian, plan_);
    }
    std::uint8_t* out = destination + done * static_cast<std::size_t>(bytes);
    const std::uint8_t* in = source + done * sourceBytes;
    if (source_ == FramePixelForm::Xrgb8888) {
        TranslateEachOf<FramePixelForm::Xrgb8888>(out, in, count - done, bytes, red_, green_,
                                                  blue_);
    } else {
        TranslateEachOf<FramePixelForm::Rgb565>(out, in, count - done, bytes, red_, green_, blue_);
    }
}

}  // namespace tessmirel
