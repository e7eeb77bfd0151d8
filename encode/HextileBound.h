#pragma once

#include <cstddef>

namespace tessmirel {

// The most bytes Hextile can write for a rectangle, counting every tile, the narrower ones at
// the right and bottom edges included, at the largest of its three forms (raw, coloured
// subrectangles up to the moment a tile goes raw, two-colour subrectangles). 0 for an empty or
// negative size.
std::size_t HextileWorstCaseSize(int bytesPerPixel, int width, int height);

// The same for one tile of `pixelCount` pixels.
std::size_t HextileTileWorstCase(int bytesPerPixel, int pixelCount);

}  // namespace tessmirel
