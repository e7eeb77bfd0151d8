#include "app/PixelArt.h"

#include <array>

namespace tessmirel {

namespace {

constexpr std::array<std::uint32_t, 16> kPalette = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

int PaletteIndex(char code) {
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'a' && code <= 'f') return code - 'a' + 10;
    return -1;
}

}  // namespace

std::uint32_t PaletteColour(int index) {
    return index >= 0 && index < 16 ? kPalette[static_cast<std::size_t>(index)] : kTransparent;
}

platform::Image ImageFromRows(std::initializer_list<std::string_view> rows) {
    platform::Image image;
    image.height = static_cast<int>(rows.size());
    image.width = rows.size() == 0 ? 0 : static_cast<int>(rows.begin()->size());
    image.argb.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (std::string_view row : rows)
        for (int x = 0; x < image.width; ++x) {
            char code = static_cast<std::size_t>(x) < row.size() ? row[static_cast<std::size_t>(x)] : '.';
            image.argb.push_back(PaletteColour(PaletteIndex(code)));
        }
    return image;
}

platform::Image ScaleImage(const platform::Image& image, int factor) {
    platform::Image scaled;
    scaled.width = image.width * factor;
    scaled.height = image.height * factor;
    scaled.argb.resize(static_cast<std::size_t>(scaled.width) * static_cast<std::size_t>(scaled.height));
    for (int y = 0; y < scaled.height; ++y)
        for (int x = 0; x < scaled.width; ++x)
            scaled.argb[static_cast<std::size_t>(y * scaled.width + x)] =
                image.argb[static_cast<std::size_t>((y / factor) * image.width + x / factor)];
    return scaled;
}

void DrawImage(platform::Image& target, const platform::Image& source, int left, int top) {
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            int tx = left + x;
            int ty = top + y;
            std::uint32_t pixel = source.argb[static_cast<std::size_t>(y * source.width + x)];
            if ((pixel >> 24) == 0 || tx < 0 || ty < 0 || tx >= target.width || ty >= target.height)
                continue;
            target.argb[static_cast<std::size_t>(ty * target.width + tx)] = pixel;
        }
}

platform::Image FilledImage(int width, int height, std::uint32_t argb) {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), argb);
    return image;
}

}  // namespace tessmirel
