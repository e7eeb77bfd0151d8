#include "platform/linux/wayland/WaylandPixelLayout.h"

#include <wayland-client-protocol.h>

namespace tessmirel::platform {

namespace {

struct ShmLayout {
    std::uint32_t format;
    const char* name;
    int bitsPerPixel;
    std::uint32_t redMask;
    std::uint32_t greenMask;
    std::uint32_t blueMask;
};

// The formats name their channels from the most significant bit of a little-endian value down,
// so XRGB8888 is blue, green, red, padding in memory.
constexpr ShmLayout kLayouts[] = {
    {WL_SHM_FORMAT_XRGB8888, "XRGB8888", 32, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {WL_SHM_FORMAT_ARGB8888, "ARGB8888", 32, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {WL_SHM_FORMAT_XBGR8888, "XBGR8888", 32, 0x000000FF, 0x0000FF00, 0x00FF0000},
    {WL_SHM_FORMAT_ABGR8888, "ABGR8888", 32, 0x000000FF, 0x0000FF00, 0x00FF0000},
    {WL_SHM_FORMAT_RGBX8888, "RGBX8888", 32, 0xFF000000, 0x00FF0000, 0x0000FF00},
    {WL_SHM_FORMAT_RGBA8888, "RGBA8888", 32, 0xFF000000, 0x00FF0000, 0x0000FF00},
    {WL_SHM_FORMAT_BGRX8888, "BGRX8888", 32, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {WL_SHM_FORMAT_BGRA8888, "BGRA8888", 32, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {WL_SHM_FORMAT_XRGB2101010, "XRGB2101010", 32, 0x3FF00000, 0x000FFC00, 0x000003FF},
    {WL_SHM_FORMAT_ARGB2101010, "ARGB2101010", 32, 0x3FF00000, 0x000FFC00, 0x000003FF},
    {WL_SHM_FORMAT_XBGR2101010, "XBGR2101010", 32, 0x000003FF, 0x000FFC00, 0x3FF00000},
    {WL_SHM_FORMAT_ABGR2101010, "ABGR2101010", 32, 0x000003FF, 0x000FFC00, 0x3FF00000},
    {WL_SHM_FORMAT_RGB888, "RGB888", 24, 0xFF0000, 0x00FF00, 0x0000FF},
    {WL_SHM_FORMAT_BGR888, "BGR888", 24, 0x0000FF, 0x00FF00, 0xFF0000},
    {WL_SHM_FORMAT_RGB565, "RGB565", 16, 0xF800, 0x07E0, 0x001F},
    {WL_SHM_FORMAT_BGR565, "BGR565", 16, 0x001F, 0x07E0, 0xF800},
    {WL_SHM_FORMAT_XRGB1555, "XRGB1555", 16, 0x7C00, 0x03E0, 0x001F},
    {WL_SHM_FORMAT_ARGB1555, "ARGB1555", 16, 0x7C00, 0x03E0, 0x001F},
};

const ShmLayout* Find(std::uint32_t format) {
    for (const ShmLayout& layout : kLayouts)
        if (layout.format == format) return &layout;
    return nullptr;
}

}  // namespace

bool DescribeShmFormat(std::uint32_t format, ScreenImage& image) {
    const ShmLayout* layout = Find(format);
    if (layout == nullptr) return false;
    image.bitsPerPixel = layout->bitsPerPixel;
    image.msbFirst = false;
    image.redMask = layout->redMask;
    image.greenMask = layout->greenMask;
    image.blueMask = layout->blueMask;
    return true;
}

const char* ShmFormatName(std::uint32_t format) {
    const ShmLayout* layout = Find(format);
    return layout != nullptr ? layout->name : "an unknown format";
}

}  // namespace tessmirel::platform
