#include "capture/Rgb565Converter.h"

#include <bit>
#include <cstring>

namespace tessmirel {

namespace {

bool IsContiguous(std::uint32_t mask) {
    if (mask == 0) return false;
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

constexpr int kBlock = 16;
constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

// RGB565 from 8-bit-or-wider channels: the channel's top 5, 6 and 5 bits, which is what
// Rgb565FromBgr() keeps of the high 8 bits the bitmap copy took.
inline std::uint16_t Compose(std::uint32_t p, int rs, int gs, int bs) {
    return static_cast<std::uint16_t>((((p >> rs) & 0x1Fu) << 11) | (((p >> gs) & 0x3Fu) << 5) |
                                      ((p >> bs) & 0x1Fu));
}

void ConvertShift32(const std::uint8_t* in, int count, std::uint8_t* out, int rs, int gs, int bs) {
    int i = 0;
    // Blocks of a constant size: loads, shifts, masks and stores of 16 pixels, vectorised.
    for (; i + kBlock <= count; i += kBlock) {
        std::uint32_t p[kBlock];
        std::uint16_t v[kBlock];
        std::memcpy(p, in + 4 * static_cast<std::size_t>(i), sizeof p);
        for (int j = 0; j < kBlock; ++j) v[j] = Compose(p[j], rs, gs, bs);
        std::memcpy(out + 2 * static_cast<std::size_t>(i), v, sizeof v);
    }
    for (; i < count; ++i) {
        std::uint32_t p;
        std::memcpy(&p, in + 4 * static_cast<std::size_t>(i), 4);
        const std::uint16_t v = Compose(p, rs, gs, bs);
        std::memcpy(out + 2 * static_cast<std::size_t>(i), &v, 2);
    }
}

void ConvertShift24(const std::uint8_t* in, int count, std::uint8_t* out, int rs, int gs, int bs) {
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        std::uint8_t b[3 * kBlock];
        std::uint16_t v[kBlock];
        std::memcpy(b, in + 3 * static_cast<std::size_t>(i), sizeof b);
        for (int j = 0; j < kBlock; ++j) {
            const std::uint32_t p = std::uint32_t{b[3 * j]} | (std::uint32_t{b[3 * j + 1]} << 8) |
                                    (std::uint32_t{b[3 * j + 2]} << 16);
            v[j] = Compose(p, rs, gs, bs);
        }
        std::memcpy(out + 2 * static_cast<std::size_t>(i), v, sizeof v);
    }
    for (; i < count; ++i) {
        const std::uint8_t* at = in + 3 * static_cast<std::size_t>(i);
        const std::uint32_t p =
            std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16);
        const std::uint16_t v = Compose(p, rs, gs, bs);
        std::memcpy(out + 2 * static_cast<std::size_t>(i), &v, 2);
    }
}

}  // namespace

std::optional<Rgb565Converter> Rgb565Converter::For(const platform::ScreenImage& image) {
    const int bits = image.bitsPerPixel;
    if (bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    const std::uint32_t masks[] = {image.redMask, image.greenMask, image.blueMask};
    const std::uint32_t pixelBits = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    for (std::uint32_t mask : masks)
        if (!IsContiguous(mask) || (mask & ~pixelBits) != 0) return std::nullopt;
    if ((masks[0] & masks[1]) || (masks[1] & masks[2]) || (masks[0] & masks[2])) return std::nullopt;

    Rgb565Converter converter;
    converter.bitsPerPixel_ = bits;
    converter.bytesPerPixel_ = bits / 8;
    converter.msbFirst_ = image.msbFirst;
    Channel* channels[] = {&converter.red_, &converter.green_, &converter.blue_};
    const int keeps[] = {5, 6, 5};
    const int places[] = {11, 5, 0};
    bool allWide = true;
    for (int c = 0; c < 3; ++c) {
        Channel& channel = *channels[c];
        channel.mask = masks[c];
        channel.shift = std::countr_zero(masks[c]);
        channel.bits = std::popcount(masks[c]);
        channel.from = channel.shift + channel.bits - keeps[c];
        if (channel.bits < 8) allWide = false;
        if (channel.bits <= 8) {
            // As the bitmap copy widened it, then as Rgb565FromBgr() reduced it.
            const std::uint32_t top = (1u << channel.bits) - 1;
            for (std::uint32_t v = 0; v <= top; ++v) {
                const std::uint32_t widened = v * 255 / top;
                channel.placed[v] = static_cast<std::uint16_t>((widened >> (8 - keeps[c])) << places[c]);
            }
        }
    }
    const bool rgb565 = bits == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
    if (rgb565 && !image.msbFirst) {
        converter.kind_ = Kind::Identity;
    } else if (allWide && !image.msbFirst && kLittleEndianHost && (bits == 32 || bits == 24)) {
        converter.kind_ = bits == 32 ? Kind::Shift32 : Kind::Shift24;
    }
    return converter;
}

bool Rgb565Converter::SameLayout(const platform::ScreenImage& image) const {
    return image.bitsPerPixel == bitsPerPixel_ && image.msbFirst == msbFirst_ &&
           image.redMask == red_.mask && image.greenMask == green_.mask &&
           image.blueMask == blue_.mask;
}

std::uint32_t Rgb565Converter::ReadPixel(const std::uint8_t* at) const {
    switch (bytesPerPixel_) {
        case 2:
            return msbFirst_ ? (std::uint32_t{at[0]} << 8) | at[1] : at[0] | (std::uint32_t{at[1]} << 8);
        case 3:
            return msbFirst_ ? (std::uint32_t{at[0]} << 16) | (std::uint32_t{at[1]} << 8) | at[2]
                             : at[0] | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16);
        default:
            return msbFirst_ ? (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                                   (std::uint32_t{at[2]} << 8) | at[3]
                             : at[0] | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
                                   (std::uint32_t{at[3]} << 24);
    }
}

std::uint16_t Rgb565Converter::Part(const Channel& channel, std::uint32_t pixel, int keep,
                                    int place) const {
    const std::uint32_t value = (pixel & channel.mask) >> channel.shift;
    if (channel.bits <= 8) return channel.placed[value];
    return static_cast<std::uint16_t>((value >> (channel.bits - keep)) << place);
}

void Rgb565Converter::Convert(const std::uint8_t* in, int count, std::uint8_t* out) const {
    if (count <= 0) return;
    switch (kind_) {
        case Kind::Identity:
            std::memcpy(out, in, 2 * static_cast<std::size_t>(count));
            return;
        case Kind::Shift32:
            ConvertShift32(in, count, out, red_.from, green_.from, blue_.from);
            return;
        case Kind::Shift24:
            ConvertShift24(in, count, out, red_.from, green_.from, blue_.from);
            return;
        case Kind::General:
            break;
    }
    const std::size_t step = static_cast<std::size_t>(bytesPerPixel_);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t pixel = ReadPixel(in + step * static_cast<std::size_t>(i));
        const std::uint16_t v = static_cast<std::uint16_t>(
            Part(red_, pixel, 5, 11) | Part(green_, pixel, 6, 5) | Part(blue_, pixel, 5, 0));
        out[2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v & 0xFF);
        out[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace tessmirel
