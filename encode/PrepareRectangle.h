#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "encode/EncodeParameters.h"
#include "encode/PixelFormat.h"
#include "encode/PreparedRectangle.h"

namespace tessmirel {

// Translated pixels of one rectangle in a viewer's pixel format: `height` rows of `width`
// pixels of bitsPerPixel / 8 bytes each, in the byte order the format names, the first pixel at
// bytes[0] and each row `stride` bytes after the one above.
struct PixelRows {
    std::span<const std::uint8_t> bytes;
    std::size_t stride = 0;
    int width = 0;
    int height = 0;
};

// Where the rectangle lies on the screen: the position its rectangle headers name.
struct RectanglePosition {
    int x = 0;
    int y = 0;
};

// The connection-independent stage of encoding one rectangle: a pure function of its
// arguments, safe to run on any thread and on several at once (large updates can be cut into
// rectangles prepared in parallel). Raw and Hextile give their final bytes; ZRLE gives its
// tiles' data before zlib; Tight its plan of sub-rectangles (fills and JPEG final, the
// rest as data for one of its four streams). `parameters` should come from
// NormaliseParameters; any other values are normalised here. A format an encoding cannot serve
// (Hextile, ZRLE or Tight at a pixel size other than 1, 2 or 4 bytes) falls back to Raw.
// Returns null when the rows do not hold the rectangle (a stride below a row, too few bytes, a
// size or a position that does not fit the header's 16 bits, a rectangle reaching beyond
// 65535) or when memory cannot be had.
std::shared_ptr<const PreparedRectangle> PrepareRectangle(const PixelRows& pixels,
                                                          const PixelFormat& format,
                                                          const EncodeParameters& parameters,
                                                          RectanglePosition position);

// The rows of one band when a large rectangle of `width` pixels is cut into bands prepared on
// several threads: bands whose height is a multiple of this (the last one may be shorter) cost
// no more than the whole rectangle. For Tight they are the very sub-rectangles the whole would
// give (for widths up to 2048); for ZRLE and Hextile they hold whole tiles (64 and 16 rows);
// Raw takes any height. Each band is prepared at its own position and is a PreparedRectangle of
// its own; an update counts the rectangles of all of them.
int ParallelBandHeight(const EncodeParameters& parameters, int width);

}  // namespace tessmirel
