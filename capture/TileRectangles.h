#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "capture/ScreenRect.h"

namespace tessmirel {

inline constexpr int kChangeTileSize = 16;
// More rectangles than this cost a viewer more (a header and a fresh Hextile state each, a
// separate decode and paint) than the few unchanged tiles that joining them sends again.
inline constexpr std::size_t kMaxUpdateRectangles = 32;

// Merges a map of marked 16 x 16 tiles into few rectangles that cover every marked tile.
// `marks` holds rows x columns bytes, row by row from the top, nonzero for a marked tile; the
// tiles cover a screenWidth x screenHeight screen, the last column and row clipped to it.
// Marked tiles next to each other in a tile row are joined into one span; spans of the same
// columns in consecutive rows into one rectangle. While that gives more than maxRectangles,
// the spans of each row are joined across ever wider gaps of unmarked tiles, and in the end the
// whole is one bounding rectangle. Rectangles never overlap; they come in row order of their
// top edge, left to right. A map with nothing marked gives none.
std::vector<ScreenRect> MergeTiles(std::span<const std::uint8_t> marks, int columns, int rows,
                                   int screenWidth, int screenHeight,
                                   std::size_t maxRectangles = kMaxUpdateRectangles);

}  // namespace tessmirel
