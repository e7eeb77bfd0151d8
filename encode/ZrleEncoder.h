#pragma once

#include <vector>

#include "encode/EncodeParameters.h"
#include "encode/PixelFormat.h"
#include "encode/PrepareRectangle.h"
#include "encode/PreparedRectangle.h"

namespace tessmirel {

// ZRLE (RFC 6143, 7.7.6): the rectangle's 64 x 64 tiles, each in the smallest of its forms
// (solid, packed palette, plain RLE, palette RLE, raw). Appends one piece, the tile data for
// the connection's ZRLE stream (compressed at the compress level). Pixels
// of 1, 2 or 4 bytes; the rectangle is not empty.
void PrepareZrle(const PixelRows& pixels, const PixelFormat& format,
                 const EncodeParameters& parameters, RectanglePosition position,
                 std::vector<PreparedPiece>& pieces);

}  // namespace tessmirel
