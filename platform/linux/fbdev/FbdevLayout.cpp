#include "platform/linux/fbdev/FbdevLayout.h"

#include <bit>
#include <cstring>

namespace tessmirel::platform {

namespace {

constexpr std::uint16_t kFormat565 = 1;
constexpr std::uint16_t kFormat555 = 2;
constexpr std::uint16_t kFormatOther = 3;
constexpr std::uint32_t kPackedPixels = 0;
constexpr std::uint32_t kTrueColour = 2;

bool Is(const FbChannel& channel, std::uint32_t offset, std::uint32_t length) {
    return channel.offset == offset && channel.length == length;
}

bool IsByteChannel(const FbChannel& channel, std::uint32_t bitsPerPixel) {
    return channel.length == 8 && channel.offset <= bitsPerPixel - 8;
}

bool IsStandardTrueColour(const FbGeometry& g) {
    return g.type == kPackedPixels && g.visual == kTrueColour && g.grayscale == 0 &&
           g.nonstd == 0;
}

bool IsRgb565(const FbGeometry& g) {
    return g.bitsPerPixel == 16 && Is(g.red, 11, 5) && Is(g.green, 5, 6) && Is(g.blue, 0, 5);
}

bool IsWideTrueColour(const FbGeometry& g) {
    if (g.bitsPerPixel != 24 && g.bitsPerPixel != 32) return false;
    if (!IsByteChannel(g.red, g.bitsPerPixel) || !IsByteChannel(g.green, g.bitsPerPixel) ||
        !IsByteChannel(g.blue, g.bitsPerPixel))
        return false;
    return g.red.offset != g.green.offset && g.green.offset != g.blue.offset &&
           g.red.offset != g.blue.offset;
}

std::uint32_t ReadPixel(const std::uint8_t* at, std::uint32_t bytesPerPixel) {
    // Pixels are stored in the machine's own byte order; 24-bit ones lowest byte first.
    if (bytesPerPixel == 4) {
        std::uint32_t value;
        std::memcpy(&value, at, 4);
        return value;
    }
    return at[0] | (at[1] << 8) | (static_cast<std::uint32_t>(at[2]) << 16);
}

void CopyRow565(const std::uint8_t* in, std::uint32_t width, std::uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, in, static_cast<std::size_t>(width) * 2);
    } else {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint16_t value;
            std::memcpy(&value, in + 2 * x, 2);
            out[2 * x] = static_cast<std::uint8_t>(value & 0xFF);
            out[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
}

void ConvertRowWide(const std::uint8_t* in, const FbGeometry& g, std::uint32_t bytesPerPixel,
                    std::uint32_t width, std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x, in += bytesPerPixel, out += 2) {
        const std::uint32_t pixel = ReadPixel(in, bytesPerPixel);
        const std::uint32_t r = (pixel >> g.red.offset) & 0xFF;
        const std::uint32_t gr = (pixel >> g.green.offset) & 0xFF;
        const std::uint32_t b = (pixel >> g.blue.offset) & 0xFF;
        // The same truncation as the screen copy's: low bits dropped, not rounded.
        const std::uint32_t value = ((r & 0xF8) << 8) | ((gr & 0xFC) << 3) | (b >> 3);
        out[0] = static_cast<std::uint8_t>(value & 0xFF);
        out[1] = static_cast<std::uint8_t>(value >> 8);
    }
}

// rows x stride, when it does not exceed `memory` (checked without forming a product that
// could wrap).
bool RowsWithin(std::uint64_t rows, std::uint64_t stride, std::uint64_t memory,
                std::uint64_t& bytes) {
    if (rows != 0 && stride > memory / rows) return false;
    bytes = rows * stride;
    return true;
}

}  // namespace

std::uint16_t ReportedFormat(const FbGeometry& geometry) {
    if (!IsStandardTrueColour(geometry)) return kFormatOther;
    if (IsRgb565(geometry)) return kFormat565;
    if (geometry.bitsPerPixel == 16 && Is(geometry.red, 10, 5) && Is(geometry.green, 5, 5) &&
        Is(geometry.blue, 0, 5))
        return kFormat555;
    if (IsWideTrueColour(geometry)) return kFormat565;
    return kFormatOther;
}

std::optional<FbPage> ShownPage(const FbGeometry& g) {
    if (g.bitsPerPixel != 16 && g.bitsPerPixel != 24 && g.bitsPerPixel != 32) return std::nullopt;
    if (g.xres == 0 || g.yres == 0 || g.xres > kFbMaxSide || g.yres > kFbMaxSide)
        return std::nullopt;
    const std::uint64_t bytesPerPixel = g.bitsPerPixel / 8;
    const std::uint64_t rowStride =
        g.lineLength != 0 ? g.lineLength : std::uint64_t{g.xresVirtual} * bytesPerPixel;
    const std::uint64_t rowBytes = std::uint64_t{g.xres} * bytesPerPixel;
    const std::uint64_t columnStart = std::uint64_t{g.xoffset} * bytesPerPixel;
    const std::uint64_t memory = g.memoryLength;
    // A row of the page must fit in one line of memory, and each part of the page's extent is
    // checked against the memory before it is added, so no sum can wrap.
    if (rowStride < rowBytes || columnStart > rowStride - rowBytes) return std::nullopt;
    std::uint64_t rowStart = 0;
    std::uint64_t lastRowStart = 0;
    if (!RowsWithin(g.yoffset, rowStride, memory, rowStart) ||
        !RowsWithin(g.yres - 1, rowStride, memory, lastRowStart))
        return std::nullopt;
    const std::uint64_t end = rowStart + lastRowStart + columnStart + rowBytes;
    if (end > memory) return std::nullopt;
    FbPage page;
    page.firstByte = static_cast<std::size_t>(rowStart + columnStart);
    page.rowStride = static_cast<std::size_t>(rowStride);
    page.bytesPerPixel = static_cast<std::uint32_t>(bytesPerPixel);
    page.width = g.xres;
    page.height = g.yres;
    return page;
}

bool CopyShownPage(const std::uint8_t* memory, std::size_t memoryLength,
                   const FbGeometry& geometry, std::uint32_t shadowWidth,
                   std::uint32_t shadowHeight, std::uint8_t* shadow) {
    if (memory == nullptr || shadow == nullptr || ReportedFormat(geometry) != kFormat565)
        return false;
    // The driver's own memoryLength may exceed what was mapped; the smaller one bounds the page.
    FbGeometry bounded = geometry;
    if (bounded.memoryLength > memoryLength)
        bounded.memoryLength = static_cast<std::uint32_t>(memoryLength);
    const std::optional<FbPage> page = ShownPage(bounded);
    if (!page || page->width != shadowWidth || page->height != shadowHeight) return false;
    const bool direct = IsRgb565(geometry);
    for (std::uint32_t y = 0; y < page->height; ++y) {
        const std::uint8_t* in = memory + page->firstByte + page->rowStride * y;
        std::uint8_t* out = shadow + static_cast<std::size_t>(y) * page->width * 2;
        if (direct)
            CopyRow565(in, page->width, out);
        else
            ConvertRowWide(in, geometry, page->bytesPerPixel, page->width, out);
    }
    return true;
}

}  // namespace tessmirel::platform
