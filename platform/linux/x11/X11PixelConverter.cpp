#include "platform/linux/x11/X11PixelConverter.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace tessmirel::platform {

namespace {

std::size_t RowLength(std::int32_t width) {
    return ((static_cast<std::size_t>(width) * 24 + 31) & ~std::size_t{31}) / 8;
}

bool IsContiguous(std::uint32_t mask) {
    if (mask == 0) return false;
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

}  // namespace

std::uint8_t X11PixelConverter::Channel::Value(std::uint32_t pixel, std::uint32_t mask) const {
    const std::uint32_t value = (pixel & mask) >> shift;
    if (bits <= 8) return widen[value];
    return static_cast<std::uint8_t>(value >> (bits - 8));
}

std::optional<X11PixelConverter> X11PixelConverter::For(const X11PixelFormat& format) {
    if (format.bitsPerPixel != 16 && format.bitsPerPixel != 24 && format.bitsPerPixel != 32)
        return std::nullopt;
    const std::uint32_t masks[] = {format.redMask, format.greenMask, format.blueMask};
    const std::uint32_t pixelBits =
        format.bitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << format.bitsPerPixel) - 1;
    for (std::uint32_t mask : masks)
        if (!IsContiguous(mask) || (mask & ~pixelBits) != 0) return std::nullopt;
    if ((masks[0] & masks[1]) || (masks[1] & masks[2]) || (masks[0] & masks[2]))
        return std::nullopt;

    X11PixelConverter converter;
    converter.format_ = format;
    Channel* channels[] = {&converter.red_, &converter.green_, &converter.blue_};
    for (int i = 0; i < 3; ++i) {
        Channel& channel = *channels[i];
        channel.shift = std::countr_zero(masks[i]);
        channel.bits = std::popcount(masks[i]);
        if (channel.bits <= 8) {
            const std::uint32_t top = (1u << channel.bits) - 1;
            for (std::uint32_t v = 0; v <= top; ++v)
                channel.widen[v] = static_cast<std::uint8_t>(v * 255 / top);
        }
    }
    return converter;
}

void X11PixelConverter::Split(std::uint32_t pixel, std::uint8_t& blue, std::uint8_t& green,
                              std::uint8_t& red) const {
    blue = blue_.Value(pixel, format_.blueMask);
    green = green_.Value(pixel, format_.greenMask);
    red = red_.Value(pixel, format_.redMask);
}

std::uint32_t X11PixelConverter::ReadPixel(const std::uint8_t* at) const {
    switch (format_.bitsPerPixel) {
        case 16:
            return format_.msbFirst ? (at[0] << 8) | at[1] : at[0] | (at[1] << 8);
        case 24:
            return format_.msbFirst ? (at[0] << 16) | (at[1] << 8) | at[2]
                                    : at[0] | (at[1] << 8) | (at[2] << 16);
        default:
            return format_.msbFirst
                       ? (static_cast<std::uint32_t>(at[0]) << 24) | (at[1] << 16) |
                             (at[2] << 8) | at[3]
                       : at[0] | (at[1] << 8) | (at[2] << 16) |
                             (static_cast<std::uint32_t>(at[3]) << 24);
    }
}

void X11PixelConverter::WriteBitmap(const std::uint8_t* image, std::size_t bytesPerLine,
                                    int width, int height, const BitmapDescription& description,
                                    std::uint8_t* bitmap) const {
    const int rows = static_cast<int>(std::abs(static_cast<long long>(description.height)));
    const int copyRows = std::min(height, rows);
    const int copyColumns = std::min(width, description.width);
    if (copyRows <= 0 || copyColumns <= 0) return;
    const std::size_t rowLength = RowLength(description.width);
    const std::size_t bytesPerPixel = static_cast<std::size_t>(format_.bitsPerPixel) / 8;
    for (int y = 0; y < copyRows; ++y) {
        const int bitmapRow = description.height > 0 ? rows - 1 - y : y;
        std::uint8_t* out = bitmap + static_cast<std::size_t>(bitmapRow) * rowLength;
        const std::uint8_t* in = image + static_cast<std::size_t>(y) * bytesPerLine;
        for (int x = 0; x < copyColumns; ++x, in += bytesPerPixel, out += 3)
            Split(ReadPixel(in), out[0], out[1], out[2]);
    }
}

}  // namespace tessmirel::platform
