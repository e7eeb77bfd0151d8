#include "encode/CursorShape.h"

#include <algorithm>

namespace tessmirel {

namespace {

constexpr std::int32_t kRichCursor = -239;
constexpr std::int32_t kXCursor = -240;

void AppendU16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void AppendHeader(std::vector<std::uint8_t>& out, const CursorImage& image, std::int32_t encoding) {
    AppendU16(out, image.hotX);
    AppendU16(out, image.hotY);
    AppendU16(out, image.width);
    AppendU16(out, image.height);
    auto value = static_cast<std::uint32_t>(encoding);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

bool Opaque(std::uint32_t argb) { return (argb >> 24) >= 0x80; }

std::uint8_t Channel(std::uint32_t argb, int shift) { return static_cast<std::uint8_t>(argb >> shift); }

// Premultiplied or not, an opaque pixel's colour is its own; a half-transparent one's is
// brought back to full strength so that its edge does not turn dark.
std::uint8_t Unpremultiplied(std::uint32_t argb, int shift) {
    unsigned alpha = argb >> 24;
    unsigned value = Channel(argb, shift);
    if (alpha == 0 || alpha == 255 || value > alpha) return static_cast<std::uint8_t>(value);
    return static_cast<std::uint8_t>((value * 255 + alpha / 2) / alpha);
}

std::uint32_t Brightness(std::uint32_t argb) {
    return 2 * Channel(argb, 16) + 5 * Channel(argb, 8) + Channel(argb, 0);
}

// The mask: a bit per pixel, rows padded to whole bytes, the leftmost pixel in the top bit.
template <typename Predicate>
void AppendBitmap(std::vector<std::uint8_t>& out, const CursorImage& image, Predicate set) {
    const int rowBytes = (image.width + 7) / 8;
    for (int y = 0; y < image.height; ++y) {
        std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(rowBytes), 0);
        for (int x = 0; x < image.width; ++x) {
            if (set(image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(x)])) {
                out[start + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
}

}  // namespace

bool CursorImageValid(const CursorImage& image) {
    if (image.width < 0 || image.height < 0 || image.width > kCursorLimit || image.height > kCursorLimit) return false;
    if (image.argb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return false;
    }
    if (image.width == 0 || image.height == 0) return image.width == 0 && image.height == 0;
    return image.hotX >= 0 && image.hotY >= 0 && image.hotX < image.width && image.hotY < image.height;
}

void AppendPackedPixel(std::vector<std::uint8_t>& out, const PixelFormat& format, std::uint8_t red,
                       std::uint8_t green, std::uint8_t blue) {
    auto scale = [](std::uint8_t value, std::uint16_t maximum) {
        return (std::uint32_t{value} * maximum + 127) / 255;
    };
    std::uint32_t pixel = (scale(red, format.redMax) << (format.redShift & 31)) |
                          (scale(green, format.greenMax) << (format.greenShift & 31)) |
                          (scale(blue, format.blueMax) << (format.blueShift & 31));
    int bytes = std::clamp(format.bitsPerPixel / 8, 1, 4);
    for (int b = 0; b < bytes; ++b) {
        int shift = 8 * (format.bigEndian ? bytes - 1 - b : b);
        out.push_back(static_cast<std::uint8_t>(pixel >> shift));
    }
}

std::vector<std::uint8_t> EncodeRichCursor(const CursorImage& image, const PixelFormat& format) {
    std::vector<std::uint8_t> out;
    if (!CursorImageValid(image) || format.trueColour == 0) return out;
    out.reserve(12 + image.argb.size() * 4 + image.argb.size() / 8 + static_cast<std::size_t>(image.height));
    AppendHeader(out, image, kRichCursor);
    for (std::uint32_t argb : image.argb) {
        AppendPackedPixel(out, format, Unpremultiplied(argb, 16), Unpremultiplied(argb, 8), Unpremultiplied(argb, 0));
    }
    AppendBitmap(out, image, Opaque);
    return out;
}

std::vector<std::uint8_t> EncodeXCursor(const CursorImage& image) {
    std::vector<std::uint8_t> out;
    if (!CursorImageValid(image)) return out;
    AppendHeader(out, image, kXCursor);
    if (image.argb.empty()) return out;
    std::uint32_t dark = 0xFF000000u;
    std::uint32_t light = 0xFFFFFFFFu;
    std::uint32_t darkest = ~0u;
    std::uint32_t lightest = 0;
    bool any = false;
    for (std::uint32_t argb : image.argb) {
        if (!Opaque(argb)) continue;
        std::uint32_t brightness = Brightness(argb);
        if (!any || brightness < darkest) darkest = brightness, dark = argb;
        if (!any || brightness > lightest) lightest = brightness, light = argb;
        any = true;
    }
    for (std::uint32_t colour : {dark, light}) {
        out.push_back(Channel(colour, 16));
        out.push_back(Channel(colour, 8));
        out.push_back(Channel(colour, 0));
    }
    const std::uint32_t middle = (darkest + lightest) / 2;
    AppendBitmap(out, image, [&](std::uint32_t argb) { return Brightness(argb) <= middle; });
    AppendBitmap(out, image, Opaque);
    return out;
}

}  // namespace tessmirel
