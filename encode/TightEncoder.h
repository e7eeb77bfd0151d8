#pragma once

#include <vector>

#include "encode/EncodeParameters.h"
#include "encode/PixelFormat.h"
#include "encode/PrepareRectangle.h"
#include "encode/PreparedRectangle.h"

namespace tessmirel {

// Tight: the rectangle cut into sub-rectangles the decoders accept (at most 2048 pixels wide
// and 65536 pixels in all), each sent as a fill, a two-colour bitmap, a palette, JPEG (when the
// quality level allows it, the format is true colour of 2 or 4 bytes and the area is
// photo-like) or plain pixels. Appends one piece per sub-rectangle. Pixels of 1, 2 or 4 bytes;
// the rectangle is not empty.
void PrepareTight(const PixelRows& pixels, const PixelFormat& format,
                  const EncodeParameters& parameters, RectanglePosition position,
                  std::vector<PreparedPiece>& pieces);

// The rows of Tight's sub-rectangles for a rectangle `width` pixels wide (its first 2048 columns).
int TightBandHeight(int width);

}  // namespace tessmirel
