// Merging a map of changed 16 x 16 tiles into the rectangles of an update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/TileRectangles.h"

namespace tessmirel {
namespace {

// A map drawn as text, one string per tile row, '#' for a marked tile.
struct Map {
    std::vector<std::uint8_t> marks;
    int columns = 0;
    int rows = 0;
};

Map Draw(const std::vector<std::string>& picture) {
    Map map;
    map.rows = static_cast<int>(picture.size());
    map.columns = static_cast<int>(picture.front().size());
    for (const std::string& row : picture)
        for (char c : row) map.marks.push_back(c == '#' ? 1 : 0);
    return map;
}

// Every marked tile lies in exactly one rectangle, and no rectangle leaves the screen.
void ExpectCoversOnce(const Map& map, const std::vector<ScreenRect>& rects, int width, int height) {
    for (int row = 0; row < map.rows; ++row) {
        for (int column = 0; column < map.columns; ++column) {
            int covering = 0;
            for (const ScreenRect& r : rects)
                if (r.x <= column * 16 && column * 16 < r.Right() && r.y <= row * 16 && row * 16 < r.Bottom())
                    ++covering;
            if (map.marks[static_cast<std::size_t>(row * map.columns + column)] != 0)
                EXPECT_EQ(covering, 1) << "tile " << column << "," << row;
            else
                EXPECT_LE(covering, 1) << "tile " << column << "," << row;
        }
    }
    for (const ScreenRect& r : rects) {
        EXPECT_FALSE(r.Empty());
        EXPECT_LE(r.Right(), width);
        EXPECT_LE(r.Bottom(), height);
    }
}

struct MergeCase {
    const char* name;
    std::vector<std::string> picture;
    std::vector<ScreenRect> expected;  // on a 16-multiple screen of the picture's size
};

class MergeTilesTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTilesTest, GivesTheExpectedRectangles) {
    const MergeCase& c = GetParam();
    Map map = Draw(c.picture);
    std::vector<ScreenRect> rects = MergeTiles(map.marks, map.columns, map.rows, map.columns * 16, map.rows * 16);
    EXPECT_EQ(rects, c.expected);
    ExpectCoversOnce(map, rects, map.columns * 16, map.rows * 16);
}

const MergeCase kMergeCases[] = {
    {"Nothing", {"....", "...."}, {}},
    {"OneTile", {"....", ".#..", "...."}, {{16, 16, 16, 16}}},
    {"RowJoined", {".###.", "....."}, {{16, 0, 48, 16}}},
    {"RowsOfTheSameSpanJoined", {".##.", ".##.", ".##."}, {{16, 0, 32, 48}}},
    {"DifferentSpansStayApart", {"##..", "###."}, {{0, 0, 32, 16}, {0, 16, 48, 16}}},
    {"TwoAreas", {"##....", "##....", "....##"}, {{0, 0, 32, 32}, {64, 32, 32, 16}}},
    {"Everything", {"###", "###"}, {{0, 0, 48, 32}}},
};

INSTANTIATE_TEST_SUITE_P(Maps, MergeTilesTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MergeTilesTest, EdgeTilesAreClippedToTheScreen) {
    Map map = Draw({"..#", "..#"});
    // 40 x 20 pixels: the last column is 8 wide, the last row 4 high.
    std::vector<ScreenRect> rects = MergeTiles(map.marks, 3, 2, 40, 20);
    EXPECT_EQ(rects, (std::vector<ScreenRect>{{32, 0, 8, 20}}));
}

TEST(MergeTilesTest, ManyScatteredTilesAreJoinedIntoAtMostTheLimit) {
    // A checkerboard: every second tile, 32 x 32 tiles, 512 marked.
    std::vector<std::string> picture;
    for (int row = 0; row < 32; ++row) {
        std::string line;
        for (int column = 0; column < 32; ++column) line += (row + column) % 2 == 0 ? '#' : '.';
        picture.push_back(line);
    }
    Map map = Draw(picture);
    for (std::size_t limit : {std::size_t{1}, std::size_t{8}, std::size_t{32}, std::size_t{100}}) {
        std::vector<ScreenRect> rects = MergeTiles(map.marks, 32, 32, 512, 512, limit);
        EXPECT_LE(rects.size(), limit);
        EXPECT_FALSE(rects.empty());
        ExpectCoversOnce(map, rects, 512, 512);
    }
}

TEST(MergeTilesTest, AShortOrEmptyMapGivesNothing) {
    std::vector<std::uint8_t> marks(3, 1);
    EXPECT_TRUE(MergeTiles(marks, 2, 2, 32, 32).empty());
    EXPECT_TRUE(MergeTiles({}, 0, 0, 0, 0).empty());
}

}  // namespace
}  // namespace tessmirel
