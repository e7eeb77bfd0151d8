#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <vector>

#include "capture/ScreenRect.h"

namespace tessmirel {

// Which 16 x 16 tiles of a screen changed.
//
// Contract:
// - A map belongs to one screen size, set by the constructor or Reset(), which also clears it.
//   Tiles are numbered by column and row from the top left; the tiles of the last column and the
//   last row are narrower (TileRect()) where the screen's sides are not multiples of 16.
// - A tile is marked when at least one of its pixels may differ; the map says nothing about
//   which ones. A marked tile is never a promise that something did change.
// - The frame source fills one map per capture (FrameBuffer::ChangedTiles()); Merge() adds the
//   marks of another map of the same size, so the changes of several captures sum up for a
//   consumer that skipped some (FrameBuffer::ChangedSince()). Merging maps of different sizes
//   marks every tile: nothing smaller is known then.
// - Not thread-safe: a map is written and read by one thread at a time (the update thread).
class TileMap {
public:
    static constexpr int kTileSize = 16;

    using Rect = ScreenRect;

    TileMap() = default;
    TileMap(int width, int height) { Reset(width, height); }

    // The map of a width x height screen, every tile clear. Negative sizes count as 0.
    void Reset(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }

    bool IsMarked(int column, int row) const {
        return tiles_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                      static_cast<std::size_t>(column)] != 0;
    }
    void Mark(int column, int row);
    void Unmark(int column, int row);
    void MarkAll();
    void Clear();
    // The marks of one tile row, one byte a tile (0 clear, 1 marked), Columns() bytes.
    const std::uint8_t* RowMarks(int row) const {
        return tiles_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
    }

    bool Any() const { return marked_ != 0; }
    bool All() const { return marked_ == tiles_.size(); }
    std::size_t MarkedCount() const { return marked_; }

    // Adds the marks of `other`; of another size, every tile is marked.
    void Merge(const TileMap& other);

    // The pixels a tile covers, clipped to the screen.
    Rect TileRect(int column, int row) const;

    // Calls `visit` with the pixels of every run of marked tiles next to each other in a tile
    // row (clipped to the screen), row by row from the top, left to right.
    template <typename Visit>
    void ForEachRun(Visit&& visit) const {
        for (int row = 0; row < rows_; ++row) ForEachRunInRow(row, visit);
    }
    // The same for the tile row `row` alone.
    template <typename Visit>
    void ForEachRunInRow(int row, Visit&& visit) const {
        const std::uint8_t* marks = RowMarks(row);
        for (int column = 0; column < columns_;) {
            if (marks[column] == 0) {
                ++column;
                continue;
            }
            int end = column;
            while (end < columns_ && marks[end] != 0) ++end;
            const ScreenRect first = TileRect(column, row);
            visit(ScreenRect{first.x, first.y, std::min(width_, end * kTileSize) - first.x, first.height});
            column = end;
        }
    }

private:
    int width_ = 0;
    int height_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::size_t marked_ = 0;
    std::vector<std::uint8_t> tiles_;
};

}  // namespace tessmirel
