#include "capture/TileMap.h"

#include <algorithm>

namespace tessmirel {

void TileMap::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    columns_ = (width_ + kTileSize - 1) / kTileSize;
    rows_ = (height_ + kTileSize - 1) / kTileSize;
    tiles_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
    marked_ = 0;
}

void TileMap::Mark(int column, int row) {
    std::uint8_t& tile = tiles_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                                static_cast<std::size_t>(column)];
    if (tile == 0) {
        tile = 1;
        ++marked_;
    }
}

void TileMap::Unmark(int column, int row) {
    std::uint8_t& tile = tiles_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                                static_cast<std::size_t>(column)];
    if (tile != 0) {
        tile = 0;
        --marked_;
    }
}

void TileMap::MarkAll() {
    std::fill(tiles_.begin(), tiles_.end(), std::uint8_t{1});
    marked_ = tiles_.size();
}

void TileMap::Clear() {
    if (marked_ == 0) return;
    std::fill(tiles_.begin(), tiles_.end(), std::uint8_t{0});
    marked_ = 0;
}

void TileMap::Merge(const TileMap& other) {
    if (other.width_ != width_ || other.height_ != height_) {
        MarkAll();
        return;
    }
    if (other.marked_ == 0 || All()) return;
    std::size_t marked = 0;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i] = static_cast<std::uint8_t>(tiles_[i] | other.tiles_[i]);
        marked += tiles_[i];
    }
    marked_ = marked;
}

TileMap::Rect TileMap::TileRect(int column, int row) const {
    Rect rect;
    rect.x = column * kTileSize;
    rect.y = row * kTileSize;
    rect.width = std::min(kTileSize, width_ - rect.x);
    rect.height = std::min(kTileSize, height_ - rect.y);
    return rect;
}

}  // namespace tessmirel
