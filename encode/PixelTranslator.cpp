#include "encode/PixelTranslator.h"

#include <bit>
#include <cstring>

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
    const std::uint32_t x = ((pixel >> step.right) & 0xFFu) * step.maximum + 127u;
    return ((x + 1u + (x >> 8)) >> 8) << step.left;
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
        if (step.kind == PixelTranslator::StepKind::Move && step.left == left && step.right == right) {
            step.keep |= keep;
            return;
        }
    }
    if (plan.count == PixelTranslator::kMaxSteps) {
        fits = false;
        return;
    }
    plan.steps[static_cast<std::size_t>(plan.count++)] = {PixelTranslator::StepKind::Move, keep, left, right, 0};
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
    plan.steps[static_cast<std::size_t>(plan.count++)] = {PixelTranslator::StepKind::Scale, 0, shift,
                                                          field.position, maximum};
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
                             static_cast<Lane>(127);
            v |= ((x + static_cast<Lane>(1) + (x >> 8)) >> 8) << step.left;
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
        U16x8 narrow = __builtin_shufflevector(std::bit_cast<U16x8>(low), std::bit_cast<U16x8>(high),
                                               0, 2, 4, 6, 8, 10, 12, 14);
        if constexpr (kBigEndian) narrow = SwapBytes(narrow);
        std::memcpy(out, &narrow, sizeof narrow);
    } else {
        const U8x8 narrow = __builtin_shufflevector(std::bit_cast<U8x16>(low), std::bit_cast<U8x16>(high),
                                                    0, 4, 8, 12, 16, 20, 24, 28);
        std::memcpy(out, &narrow, sizeof narrow);
    }
}

// Eight pixels per step; returns how many pixels it translated. Loads and stores go through
// memcpy, so neither buffer needs alignment.
template <FramePixelForm kForm, int kBytes, bool kBigEndian>
std::size_t TranslateBlocks(std::uint8_t* destination, const std::uint8_t* source,
                            std::size_t count, const PixelTranslator::Plan& plan) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint8_t* out = destination + static_cast<std::size_t>(kBytes) * i;
        if constexpr (kForm == FramePixelForm::Xrgb8888) {
            U32x4 low;
            U32x4 high;
            std::memcpy(&low, source + 4 * i, sizeof low);
            std::memcpy(&high, source + 4 * i + sizeof low, sizeof high);
            StoreLanes<kBytes, kBigEndian>(out, RunPlan<U32x4, std::uint32_t>(low, plan),
                                           RunPlan<U32x4, std::uint32_t>(high, plan));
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
                StoreLanes<kBytes, kBigEndian>(out, RunPlan<U32x4, std::uint32_t>(low, plan),
                                               RunPlan<U32x4, std::uint32_t>(high, plan));
            } else {
                U16x8 v = RunPlan<U16x8, std::uint16_t>(pixels, plan);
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

template <FramePixelForm kForm>
std::size_t TranslateVector(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                            int bytes, bool bigEndian, const PixelTranslator::Plan& plan) {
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
                   const std::array<std::uint32_t, 256>& red, const std::array<std::uint32_t, 256>& green,
                   const std::array<std::uint32_t, 256>& blue) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v;
        if constexpr (kForm == FramePixelForm::Xrgb8888) {
            const std::uint8_t* at = source + 4 * i;
            v = red[at[2]] | green[at[1]] | blue[at[0]];
        } else {
            const std::uint32_t p = std::uint32_t{source[2 * i]} | (std::uint32_t{source[2 * i + 1]} << 8);
            v = red[p >> 11] | green[(p >> 5) & 0x3Fu] | blue[p & 0x1Fu];
        }
        std::uint8_t* out = destination + static_cast<std::size_t>(kBytes) * i;
        for (int b = 0; b < kBytes; ++b) out[b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
}

template <FramePixelForm kForm>
void TranslateEachOf(std::uint8_t* destination, const std::uint8_t* source, std::size_t count, int bytes,
                     const std::array<std::uint32_t, 256>& red, const std::array<std::uint32_t, 256>& green,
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
    auto fill = [&](std::array<std::uint32_t, 256>& table, Field field, std::uint32_t maximum, int shift) {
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
        !AddChannel(plan, fields.blue, target_.blueMax, target_.blueShift, pixelBits, scales))
        return;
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
    plan_ = plan;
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
        TranslateEachOf<FramePixelForm::Xrgb8888>(out, in, count - done, bytes, red_, green_, blue_);
    } else {
        TranslateEachOf<FramePixelForm::Rgb565>(out, in, count - done, bytes, red_, green_, blue_);
    }
}

}  // namespace tessmirel
