#include "encode/EncodeRectangle.h"

#include "encode/Hextile.h"

namespace tessmirel {
namespace {

// Bytes of a rectangle, or 0 when the sizes are negative.
std::size_t RectangleBytes(int bytesPerPixel, int width, int height) {
    if (bytesPerPixel < 0 || width < 0 || height < 0) return 0;
    return static_cast<std::size_t>(bytesPerPixel) * static_cast<std::size_t>(width) *
           static_cast<std::size_t>(height);
}

}  // namespace

std::span<const std::uint8_t> EncodeRaw(std::span<const std::uint8_t> pixels, int bytesPerPixel,
                                        int width, int height) {
    const std::size_t size = RectangleBytes(bytesPerPixel, width, height);
    // A buffer shorter than its rectangle would send bytes from beyond it.
    if (size > pixels.size()) return {};
    return pixels.first(size);
}

std::span<const std::uint8_t> EncodeRectangle(std::uint8_t encoding,
                                              std::span<const std::uint8_t> pixels,
                                              int bytesPerPixel, int width, int height,
                                              std::vector<std::uint8_t>& output) {
    if (encoding == kEncodingRaw) return EncodeRaw(pixels, bytesPerPixel, width, height);
    if (encoding != kEncodingHextile) return {};
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return {};
    if (RectangleBytes(bytesPerPixel, width, height) > pixels.size()) return {};
    const std::size_t size = EncodeHextile(pixels.data(), bytesPerPixel, width, height, output);
    return {output.data(), size};
}

}  // namespace tessmirel
