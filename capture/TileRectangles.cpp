#include "capture/TileRectangles.h"

#include <algorithm>

namespace tessmirel {

namespace {

// A rectangle in tile units.
struct TileBlock {
    int column = 0;
    int row = 0;
    int columns = 0;
    int rows = 0;
};

// The runs of marked tiles of one row, joined where at most `gap` unmarked tiles part them.
void RowSpans(std::span<const std::uint8_t> row, int gap, std::vector<std::pair<int, int>>& spans) {
    spans.clear();
    const int columns = static_cast<int>(row.size());
    for (int c = 0; c < columns; ++c) {
        if (row[static_cast<std::size_t>(c)] == 0) continue;
        int end = c + 1;
        while (end < columns && row[static_cast<std::size_t>(end)] != 0) ++end;
        if (!spans.empty() && c - spans.back().second <= gap)
            spans.back().second = end;
        else
            spans.emplace_back(c, end);
        c = end;
    }
}

std::vector<TileBlock> JoinRows(std::span<const std::uint8_t> marks, int columns, int rows, int gap) {
    std::vector<TileBlock> done;
    std::vector<TileBlock> open;  // blocks that reach the previous row
    std::vector<TileBlock> next;
    std::vector<std::pair<int, int>> spans;
    for (int r = 0; r < rows; ++r) {
        RowSpans(marks.subspan(static_cast<std::size_t>(r) * static_cast<std::size_t>(columns),
                               static_cast<std::size_t>(columns)),
                 gap, spans);
        next.clear();
        for (const auto& [first, end] : spans) {
            auto same = std::find_if(open.begin(), open.end(), [&](const TileBlock& block) {
                return block.column == first && block.columns == end - first;
            });
            if (same != open.end()) {
                ++same->rows;
                next.push_back(*same);
                open.erase(same);
            } else {
                next.push_back({first, r, end - first, 1});
            }
        }
        done.insert(done.end(), open.begin(), open.end());
        open.swap(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    std::sort(done.begin(), done.end(), [](const TileBlock& a, const TileBlock& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    return done;
}

ScreenRect ToPixels(const TileBlock& block, int screenWidth, int screenHeight) {
    const int x = block.column * kChangeTileSize;
    const int y = block.row * kChangeTileSize;
    return {x, y, std::min(block.columns * kChangeTileSize, screenWidth - x),
            std::min(block.rows * kChangeTileSize, screenHeight - y)};
}

}  // namespace

std::vector<ScreenRect> MergeTiles(std::span<const std::uint8_t> marks, int columns, int rows,
                                   int screenWidth, int screenHeight, std::size_t maxRectangles) {
    std::vector<ScreenRect> rectangles;
    if (columns <= 0 || rows <= 0 ||
        marks.size() < static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))
        return rectangles;
    std::vector<TileBlock> blocks;
    for (int gap = 0;; gap = gap == 0 ? 1 : gap * 2) {
        blocks = JoinRows(marks, columns, rows, gap);
        if (blocks.size() <= std::max<std::size_t>(maxRectangles, 1) || gap >= columns) break;
    }
    if (blocks.size() > std::max<std::size_t>(maxRectangles, 1)) {
        TileBlock all = blocks.front();
        int right = all.column + all.columns, bottom = all.row + all.rows;
        for (const TileBlock& block : blocks) {
            all.column = std::min(all.column, block.column);
            all.row = std::min(all.row, block.row);
            right = std::max(right, block.column + block.columns);
            bottom = std::max(bottom, block.row + block.rows);
        }
        all.columns = right - all.column;
        all.rows = bottom - all.row;
        blocks = {all};
    }
    rectangles.reserve(blocks.size());
    for (const TileBlock& block : blocks) rectangles.push_back(ToPixels(block, screenWidth, screenHeight));
    return rectangles;
}

}  // namespace tessmirel
