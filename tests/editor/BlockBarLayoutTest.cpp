#include "editor/BlockBarLayout.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;
using Point = juce::Point<int>;

kgm::Block makeBlock (int id, kgm::BlockType type, kgm::Lane lane)
{
    kgm::Block block;
    block.id = id;
    block.type = type;
    block.lane = lane;
    return block;
}

// Front: amp 0, cab 1; branch A: eq 2; branch B: delay 3, reverb 4; back: eq 5.
std::vector<kgm::Block> parallelChain()
{
    return { makeBlock (0, kgm::BlockType::amp, kgm::Lane::front),
             makeBlock (1, kgm::BlockType::cab, kgm::Lane::front),
             makeBlock (2, kgm::BlockType::eq, kgm::Lane::branchA),
             makeBlock (3, kgm::BlockType::delay, kgm::Lane::branchB),
             makeBlock (4, kgm::BlockType::reverb, kgm::Lane::branchB),
             makeBlock (5, kgm::BlockType::eq, kgm::Lane::back) };
}
} // namespace

TEST (BlockBarLayout, EmptyChainShowsOnlyTheFourAddButtons)
{
    const auto layout = BlockBarLayout::compute ({}, 1208, 156);

    EXPECT_TRUE (layout.tiles.empty());
    EXPECT_FALSE (layout.split);
    ASSERT_EQ (layout.addButtons.size(), 4u);

    const Rect expected[] = { { 38, 72, 30, 30 }, { 94, 36, 30, 30 }, { 94, 108, 30, 30 }, { 150, 72, 30, 30 } };
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ (layout.addButtons[(size_t) lane].lane, lane);
        EXPECT_EQ (layout.addButtons[(size_t) lane].bounds, expected[lane]) << lane;
    }

    EXPECT_EQ (layout.splitPoint, Point (81, 87));
    EXPECT_EQ (layout.joinPoint, Point (137, 87));
    EXPECT_EQ (layout.laneBounds[0], Rect (38, 64, 30, 46));
    EXPECT_EQ (layout.laneBounds[1], Rect (94, 28, 30, 46));
    EXPECT_EQ (layout.laneBounds[2], Rect (94, 100, 30, 46));
    EXPECT_EQ (layout.laneBounds[3], Rect (150, 64, 30, 46));
}

TEST (BlockBarLayout, TileWidthFollowsTheLongestPath)
{
    struct Row
    {
        int tiles, width, expected;
    };

    const Row rows[] = {
        { 0, 1208, 140 }, // no tiles
        { 4, 1208, 168 }, // q = 241, capped
        { 8, 1208, 112 }, // q = 120
        { 24, 1208, 84 }, // q = 40, floored
        { 2, 100, 84 },   // negative share
        { 3, 0, 84 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (BlockBarLayout::tileWidthFor (row.tiles, row.width), row.expected) << row.tiles << " tiles, " << row.width;
}

TEST (BlockBarLayout, TilesRunPerLaneInChainOrder)
{
    const auto layout = BlockBarLayout::compute (parallelChain(), 1208, 156);
    ASSERT_EQ (layout.tiles.size(), 6u);
    EXPECT_TRUE (layout.split);

    // Longest path: 2 front + 2 in B + 1 back = 5 tiles; q = 193, so 168 wide.
    struct Expected
    {
        int id, lane, index;
        Rect bounds;
    };

    const Expected expected[] = {
        { 0, 0, 0, { 38, 64, 168, 46 } },
        { 1, 0, 1, { 214, 64, 168, 46 } },
        { 2, 1, 0, { 446, 28, 168, 46 } },
        { 3, 2, 0, { 446, 100, 168, 46 } },
        { 4, 2, 1, { 622, 100, 168, 46 } },
        { 5, 3, 0, { 854, 64, 168, 46 } },
    };

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& tile = layout.tiles[i];
        EXPECT_EQ (tile.id, expected[i].id) << i;
        EXPECT_EQ (tile.lane, expected[i].lane) << i;
        EXPECT_EQ (tile.indexInLane, expected[i].index) << i;
        EXPECT_EQ (tile.bounds, expected[i].bounds) << i;
    }

    EXPECT_EQ (layout.tiles[3].type, (int) kgm::BlockType::delay);

    // Front ends after its add button at 420; both branch rows are as wide as B.
    EXPECT_EQ (layout.laneBounds[0], Rect (38, 64, 382, 46));
    EXPECT_EQ (layout.splitPoint, Point (433, 87));
    EXPECT_EQ (layout.laneBounds[1], Rect (446, 28, 382, 46));
    EXPECT_EQ (layout.laneBounds[2], Rect (446, 100, 382, 46));
    EXPECT_EQ (layout.joinPoint, Point (841, 87));
    EXPECT_EQ (layout.addButtons[1].bounds, Rect (622, 36, 30, 30));
    EXPECT_EQ (layout.addButtons[2].bounds, Rect (798, 108, 30, 30));
    EXPECT_EQ (layout.addButtons[3].bounds, Rect (1030, 72, 30, 30));
}

TEST (BlockBarLayout, ManyTilesStayAtTheSmallestWidthAndRunPastTheEdge)
{
    std::vector<kgm::Block> blocks;
    for (int id = 0; id < 24; ++id)
        blocks.push_back (makeBlock (id, kgm::BlockType::eq, kgm::Lane::front));

    const auto layout = BlockBarLayout::compute (blocks, 1208, 156);
    ASSERT_EQ (layout.tiles.size(), 24u);
    EXPECT_EQ (layout.tiles.front().bounds.getWidth(), 84);
    EXPECT_EQ (layout.tiles.back().bounds.getX(), 38 + 23 * 92);
    EXPECT_GT (layout.tiles.back().bounds.getRight(), 1208);
}

TEST (BlockBarLayout, RowsThatRunPastTheBarTellTheirWidth)
{
    struct Row
    {
        int front, branchA, branchB, back;
        int expected;
    };

    // Widths counted by hand: 38 before the first tile, 92 per tile (84 and the gap of 8),
    // 30 per add button, 26 per junction, and 38 after the back lane's add button, or after
    // the hint (110 wide, 36 after branch B's button) while branch B is empty.
    const Row rows[] = {
        { 0, 0, 0, 0, 1208 },   // empty: fits
        { 11, 0, 0, 0, 1208 },  // the back lane's button ends at 1192: fits
        { 12, 0, 0, 0, 1382 },  // 38 + 12 * 92 + 30 + 26 + 36 + 110 + 38: the hint ends last
        { 24, 0, 0, 0, 2486 },  // 38 + 24 * 92 + 30 + 26 + 146 + 38
        { 6, 6, 6, 6, 1874 },   // 38 + 6 * 92 + 30 + 26 + 6 * 92 + 30 + 26 + 6 * 92 + 30 + 38
        { 0, 12, 12, 0, 1322 }, // 38 + 30 + 26 + 12 * 92 + 30 + 26 + 30 + 38
        { 0, 0, 0, 24, 2426 },  // 38 + 30 + 26 + 30 + 26 + 24 * 92 + 30 + 38
    };

    for (const auto& row : rows)
    {
        std::vector<kgm::Block> blocks;
        const int counts[] = { row.front, row.branchA, row.branchB, row.back };
        for (int lane = 0; lane < 4; ++lane)
            for (int i = 0; i < counts[lane]; ++i)
                blocks.push_back (makeBlock ((int) blocks.size(), kgm::BlockType::eq, (kgm::Lane) lane));

        const auto layout = BlockBarLayout::compute (blocks, 1208, 156);
        EXPECT_EQ (layout.contentWidth, row.expected) << row.front << "/" << row.branchA << "/" << row.branchB << "/" << row.back;

        // Nothing of the rows lies past their width.
        for (const auto& tile : layout.tiles)
            EXPECT_LE (tile.bounds.getRight(), layout.contentWidth);
        for (const auto& button : layout.addButtons)
            EXPECT_LE (button.bounds.getRight(), layout.contentWidth);
        EXPECT_EQ (layout.parallelHint.isEmpty(), row.branchB > 0);
    }
}

TEST (BlockBarLayout, FindsTilesButtonsAndDots)
{
    const auto layout = BlockBarLayout::compute (parallelChain(), 1208, 156);

    ASSERT_NE (layout.findTile ({ 38, 64 }), nullptr);
    EXPECT_EQ (layout.findTile ({ 38, 64 })->id, 0);
    EXPECT_EQ (layout.findTile ({ 205, 109 })->id, 0);
    EXPECT_EQ (layout.findTile ({ 206, 80 }), nullptr); // the gap between two tiles
    EXPECT_EQ (layout.findTile ({ 700, 120 })->id, 4);
    EXPECT_EQ (layout.findTile ({ 10, 10 }), nullptr);

    ASSERT_NE (layout.findAddButton ({ 800, 110 }), nullptr);
    EXPECT_EQ (layout.findAddButton ({ 800, 110 })->lane, 2);
    EXPECT_EQ (layout.findTileWithId (5)->bounds.getX(), 854);
    EXPECT_EQ (layout.findTileWithId (9), nullptr);

    // The dot's hit area is the 22 x 22 square around the drawn dot.
    const auto& tile = layout.tiles[0]; // (38, 64, 168, 46): centre line 87
    EXPECT_EQ (BlockBarLayout::dotBounds (tile), juce::Rectangle<float> (46.0f, 80.0f, 14.0f, 14.0f));
    EXPECT_TRUE (BlockBarLayout::isOnDot (tile, { 42, 76 }));
    EXPECT_TRUE (BlockBarLayout::isOnDot (tile, { 63, 97 }));
    EXPECT_FALSE (BlockBarLayout::isOnDot (tile, { 41, 87 }));
    EXPECT_FALSE (BlockBarLayout::isOnDot (tile, { 64, 87 }));
    EXPECT_FALSE (BlockBarLayout::isOnDot (tile, { 50, 98 }));
}

TEST (BlockBarLayout, DropTargetsAndMarkers)
{
    const auto layout = BlockBarLayout::compute (parallelChain(), 1208, 156);

    struct Row
    {
        Point point;
        int lane, index;
        Rect marker;
    };

    // Branch rows: A centred at 51, B at 123; the midline between them is 87.
    const Row rows[] = {
        { { 20, 87 }, 0, 0, { 32, 62, 4, 50 } },     // left of the first front tile
        { { 130, 87 }, 0, 1, { 208, 62, 4, 50 } },   // past the middle of amp 0
        { { 430, 10 }, 0, 2, { 384, 62, 4, 50 } },   // left of the fork: front, at its end
        { { 450, 87 }, 1, 0, { 440, 26, 4, 50 } },   // on the midline: branch A
        { { 450, 88 }, 2, 0, { 440, 98, 4, 50 } },   // just below: branch B
        { { 700, 60 }, 1, 1, { 616, 26, 4, 50 } },   // past eq 2 in A
        { { 710, 140 }, 2, 2, { 792, 98, 4, 50 } },  // past reverb 4 in B
        { { 842, 87 }, 3, 0, { 848, 62, 4, 50 } },   // right of the join
        { { 1100, 87 }, 3, 1, { 1024, 62, 4, 50 } }, // past the back tile
    };

    for (const auto& row : rows)
    {
        const auto target = layout.dropTarget (row.point);
        EXPECT_EQ (target.lane, row.lane) << row.point.toString();
        EXPECT_EQ (target.index, row.index) << row.point.toString();
        EXPECT_EQ (layout.dropMarker (target), row.marker) << row.point.toString();
    }
}

TEST (BlockBarLayout, AnEmptyBranchStillTakesADropAtIndexZero)
{
    auto blocks = parallelChain();
    blocks.erase (blocks.begin() + 3, blocks.begin() + 5); // branch B empty

    const auto layout = BlockBarLayout::compute (blocks, 1208, 156);
    EXPECT_FALSE (layout.split);

    const auto target = layout.dropTarget ({ layout.laneBounds[2].getX() + 100, 130 });
    EXPECT_EQ (target.lane, 2);
    EXPECT_EQ (target.index, 0);
    EXPECT_EQ (layout.dropMarker (target), Rect (layout.laneBounds[2].getX() - 2, 98, 4, 50));
}
