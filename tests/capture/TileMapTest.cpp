// The map of changed tiles, and the tiles each capture of a source marks.
#include "capture/TileMap.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualScreen.h"
#include "tests/capture/CaptureTestSupport.h"

namespace tessmirel::test {
namespace {

TEST(TileMap, CountsTilesWithNarrowerOnesAtTheEdges) {
    TileMap map(250, 330);
    EXPECT_EQ(map.Columns(), 16);
    EXPECT_EQ(map.Rows(), 21);
    EXPECT_FALSE(map.Any());
    const TileMap::Rect corner = map.TileRect(15, 20);
    EXPECT_EQ(corner.x, 240);
    EXPECT_EQ(corner.y, 320);
    EXPECT_EQ(corner.width, 10);
    EXPECT_EQ(corner.height, 10);
    EXPECT_EQ(map.TileRect(3, 4).width, 16);
}

TEST(TileMap, MarksMergeAndClear) {
    TileMap first(64, 32), second(64, 32);
    first.Mark(1, 0);
    first.Mark(1, 0);
    second.Mark(3, 1);
    second.Mark(1, 0);
    EXPECT_EQ(first.MarkedCount(), 1u);
    first.Merge(second);
    EXPECT_EQ(first.MarkedCount(), 2u);
    EXPECT_TRUE(first.IsMarked(1, 0));
    EXPECT_TRUE(first.IsMarked(3, 1));
    EXPECT_FALSE(first.IsMarked(0, 1));
    EXPECT_EQ(first.RowMarks(1)[3], 1);
    first.Clear();
    EXPECT_FALSE(first.Any());
    first.MarkAll();
    EXPECT_TRUE(first.All());
}

TEST(TileMap, MergingAnotherSizeMarksEverything) {
    TileMap map(64, 64);
    map.Merge(TileMap(32, 32));
    EXPECT_TRUE(map.All());
}

// Each capture marks the tiles whose pixels changed, compared in the screen's own form: the
// display memory for the raw source, the 24-bit bitmap for the screen copy.
class CapturedTilesTest : public ::testing::TestWithParam<SourceKind> {
protected:
    void SetUp() override {
        device_.FillRect(0, 0, 250, 330, 0x1234);
        source_ = MakeSource(GetParam(), screen_, log_.Log());
        ASSERT_TRUE(source_->Init(0));
    }

    platform::VirtualDevice device_{250, 330};
    platform::VirtualScreen screen_{device_};
    CapturedLog log_;
    std::unique_ptr<FrameBuffer> source_;
};

TEST_P(CapturedTilesTest, FirstCaptureMarksAllAndAStillOneNothing) {
    EXPECT_EQ(source_->Generation(), 0u);
    EXPECT_TRUE(source_->Capture());
    EXPECT_EQ(source_->Generation(), 1u);
    EXPECT_TRUE(source_->ChangedTiles().All());
    EXPECT_FALSE(source_->Capture());
    EXPECT_EQ(source_->Generation(), 1u);
    EXPECT_FALSE(source_->ChangedTiles().Any());
    EXPECT_EQ(source_->CaptureCount(), 2u);
}

TEST_P(CapturedTilesTest, OnlyTheTilesOfChangedPixelsAreMarkedAndConverted) {
    ASSERT_TRUE(source_->Capture());
    device_.SetPixel(17, 3, 0xF800);     // tile (1, 0)
    device_.SetPixel(249, 329, 0x07E0);  // the narrow corner tile (15, 20)
    device_.FillRect(32, 48, 32, 1, 0x001F);  // tiles (2, 3) and (3, 3)
    ASSERT_TRUE(source_->Capture());
    const TileMap& changed = source_->ChangedTiles();
    EXPECT_EQ(changed.MarkedCount(), 4u);
    EXPECT_TRUE(changed.IsMarked(1, 0));
    EXPECT_TRUE(changed.IsMarked(15, 20));
    EXPECT_TRUE(changed.IsMarked(2, 3));
    EXPECT_TRUE(changed.IsMarked(3, 3));
    const std::uint8_t* frame = source_->Frame();
    EXPECT_EQ(FramePixelAs565(*source_, frame, 17, 3), 0xF800);
    EXPECT_EQ(FramePixelAs565(*source_, frame, 249, 329), 0x07E0);
    EXPECT_EQ(FramePixelAs565(*source_, frame, 63, 48), 0x001F);
    EXPECT_EQ(FramePixelAs565(*source_, frame, 16, 3), 0x1234);
}

TEST_P(CapturedTilesTest, ChangesSinceAnEarlierGenerationAddUp) {
    ASSERT_TRUE(source_->Capture());
    const std::uint64_t first = source_->Generation();
    device_.SetPixel(0, 0, 0xFFFF);
    ASSERT_TRUE(source_->Capture());
    device_.SetPixel(100, 100, 0xFFFF);
    ASSERT_TRUE(source_->Capture());
    EXPECT_FALSE(source_->Capture());

    TileMap since(250, 330);
    ASSERT_TRUE(source_->ChangedSince(first, since));
    EXPECT_EQ(since.MarkedCount(), 2u);
    EXPECT_TRUE(since.IsMarked(0, 0));
    EXPECT_TRUE(since.IsMarked(6, 6));

    TileMap none(250, 330);
    EXPECT_TRUE(source_->ChangedSince(source_->Generation(), none));
    EXPECT_FALSE(none.Any());
    // Nothing to go on: the caller takes every tile.
    EXPECT_FALSE(source_->ChangedSince(0, none));
    EXPECT_FALSE(source_->ChangedSince(source_->Generation() + 1, none));
    for (int i = 0; i < 20; ++i) {
        device_.SetPixel(i, 200, 0x0001);
        ASSERT_TRUE(source_->Capture());
    }
    EXPECT_FALSE(source_->ChangedSince(first, none));
}

INSTANTIATE_TEST_SUITE_P(Sources, CapturedTilesTest,
                         ::testing::Values(SourceKind::Raw, SourceKind::DevCpy),
                         [](const auto& test) { return std::string(SourceName(test.param)); });

TEST(TileMapTest, ForEachRunGivesEachRowsRunsOfMarkedTilesClippedToTheScreen) {
    TileMap map(40, 20);  // 3 x 2 tiles, the last column 8 pixels wide, the last row 4 high
    map.Mark(0, 0);
    map.Mark(1, 0);
    map.Mark(0, 1);
    map.Mark(2, 1);
    std::vector<ScreenRect> runs;
    map.ForEachRun([&](const ScreenRect& run) { runs.push_back(run); });
    EXPECT_EQ(runs, (std::vector<ScreenRect>{{0, 0, 32, 16}, {0, 16, 16, 4}, {32, 16, 8, 4}}));
    runs.clear();
    map.ForEachRunInRow(1, [&](const ScreenRect& run) { runs.push_back(run); });
    EXPECT_EQ(runs, (std::vector<ScreenRect>{{0, 16, 16, 4}, {32, 16, 8, 4}}));
    map.Clear();
    map.ForEachRun([&](const ScreenRect&) { ADD_FAILURE() << "a run of nothing"; });
}

}  // namespace
}  // namespace tessmirel::test
