#pragma once

#include <cstdint>
#include <vector>

#include "encode/PixelFormat.h"
#include "platform/PointerImage.h"

namespace tessmirel {

using CursorImage = platform::PointerImage;

// The largest pointer image sent; a larger one is not sent (the viewer keeps the one it has).
inline constexpr int kCursorLimit = 256;

// Whether the image is one the encoders take: within the limit, the hot spot inside it (an empty
// 0 x 0 image hides the pointer), and as many pixels as its size says.
bool CursorImageValid(const CursorImage& image);

// A whole Cursor pseudo-encoding rectangle (-239): the rectangle header (the hot spot as its
// position), the pixels in the viewer's format and the mask, a bit per pixel, set where the
// pixel's alpha reaches half. Empty for an image CursorImageValid() refuses or a format with no
// true colour.
std::vector<std::uint8_t> EncodeRichCursor(const CursorImage& image, const PixelFormat& format);

// A whole XCursor pseudo-encoding rectangle (-240): two colours (the darkest and the lightest
// of the opaque pixels), a bitmap choosing between them (set: the first, dark colour) and the
// mask. Empty for an image CursorImageValid() refuses.
std::vector<std::uint8_t> EncodeXCursor(const CursorImage& image);

// One 8-bit-per-channel colour in a true-colour format: each channel rounded to its maximum and
// placed at its shift, bitsPerPixel / 8 bytes in the format's byte order, appended to `out`.
void AppendPackedPixel(std::vector<std::uint8_t>& out, const PixelFormat& format, std::uint8_t red,
                       std::uint8_t green, std::uint8_t blue);

}  // namespace tessmirel
