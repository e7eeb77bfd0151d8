#pragma once

#include <vector>

#include "encode/EncodeParameters.h"
#include "encode/PixelFormat.h"
#include "encode/PrepareRectangle.h"
#include "encode/PreparedRectangle.h"

namespace tessmirel {

// ZRLE (RFC 6143, 7.7.6): the rectangle in bands of up to 64 rows, each one rectangle whose
// 64 x 64 tiles are each sent in the smallest of their forms (solid, packed palette, plain
// RLE, palette RLE, raw). Appends one piece per band, its tile data for the ZRLE stream. Pixels
// of 1, 2 or 4 bytes; the rectangle is not empty.
void PrepareZrle(const PixelRows& pixels, const PixelFormat& format,
                 const EncodeParameters& parameters, RectanglePosition position,
                 std::vector<PreparedPiece>& pieces);

}  // namespace tessmirel
