#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessmirel::platform {

// One colour channel of a framebuffer pixel: `length` bits starting `offset` bits from the
// pixel value's least significant end.
struct FbChannel {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// What a Linux framebuffer driver reports about its display (the fields of its variable and
// fixed screen information that say where the shown pixels are and what they look like).
struct FbGeometry {
    std::uint32_t xres = 0;  // the shown page
    std::uint32_t yres = 0;
    std::uint32_t xresVirtual = 0;  // all pages together
    std::uint32_t yresVirtual = 0;
    std::uint32_t xoffset = 0;  // where the shown page starts within them
    std::uint32_t yoffset = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t grayscale = 0;
    std::uint32_t nonstd = 0;
    FbChannel red;
    FbChannel green;
    FbChannel blue;
    std::uint32_t type = 0;    // 0: packed pixels
    std::uint32_t visual = 2;  // 2: true colour
    std::uint32_t lineLength = 0;   // bytes from one row to the next; 0: not reported
    std::uint32_t memoryLength = 0; // bytes of display memory the driver maps
};

// Where the shown page lies in the display memory. Every byte of it is within memoryLength.
struct FbPage {
    std::size_t firstByte = 0;   // the top left pixel
    std::size_t rowStride = 0;   // bytes from one row to the next
    std::uint32_t bytesPerPixel = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The largest side this backend maps; larger reports are treated as broken.
inline constexpr std::uint32_t kFbMaxSide = 32767;

// The raw escape's format for a display: FORMAT_565 for 16-bit pixels with red 11/5, green 5/6,
// blue 0/5, and also for 24- and 32-bit true-colour pixels with 8-bit channels, which the
// backend converts into RGB565 as it copies them; FORMAT_555 for 16-bit 5/5/5 pixels (which it
// does not convert); FORMAT_OTHER for everything else.
std::uint16_t ReportedFormat(const FbGeometry& geometry);

// The shown page (at xoffset, yoffset, rows of lineLength bytes), or nothing when the report
// does not describe one that lies wholly inside the display memory.
std::optional<FbPage> ShownPage(const FbGeometry& geometry);

// Copies the shown page into `shadow` (width x height RGB565 pixels, least significant byte
// first, packed rows from the top), converting other pixel sizes. False, with `shadow`
// untouched, when the page does not lie inside `memoryLength` bytes of `memory`, when its size
// is not `shadowWidth` x `shadowHeight`, or when the format is not one ReportedFormat() calls
// FORMAT_565.
bool CopyShownPage(const std::uint8_t* memory, std::size_t memoryLength,
                   const FbGeometry& geometry, std::uint32_t shadowWidth,
                   std::uint32_t shadowHeight, std::uint8_t* shadow);

}  // namespace tessmirel::platform
