#include "editor/BlockBarLayout.h"

namespace
{
constexpr int leftMargin = 38;  // room for the input line before the first front tile
constexpr int junctionGap = 26; // gap that holds the fork or the join, 13 pixels in
constexpr int minTileWidth = 84;
constexpr int maxTileWidth = 168;
constexpr int emptyTileWidth = 140;
constexpr int hintGap = 36;    // from branch B's add button to its hint
constexpr int hintWidth = 110;
constexpr int rightMargin = 38; // room for the output line after the last add button, as on the left

int laneOf (const kgm::Block& block) noexcept
{
    return juce::jlimit (0, BlockBarLayout::numLanes - 1, (int) block.lane);
}
} // namespace

int BlockBarLayout::tileWidthFor (int tilesOnLongestPath, int width) noexcept
{
    if (tilesOnLongestPath <= 0)
        return emptyTileWidth;

    // 218 pixels go to the margins, the two junction gaps and the four add buttons.
    const int share = (juce::jmax (0, width - 24) - 218) / tilesOnLongestPath;
    return juce::jlimit (minTileWidth, maxTileWidth, share - tileGap);
}

BlockBarLayout BlockBarLayout::compute (const std::vector<kgm::Block>& blocks, int width, int height)
{
    BlockBarLayout layout;

    std::array<std::vector<const kgm::Block*>, numLanes> lanes;
    for (const auto& block : blocks)
        lanes[(size_t) laneOf (block)].push_back (&block);

    layout.split = ! lanes[2].empty();

    const int rowBand = juce::jmax (0, juce::jmax (0, height - headerHeight) - 10);
    const int longest = (int) juce::jmax (lanes[1].size(), lanes[2].size()) + (int) lanes[0].size() + (int) lanes[3].size();
    const int tileWidth = tileWidthFor (longest, width);

    const int middleRow = (rowBand + 10) / 2;
    const int rowA = headerHeight;
    const int rowB = rowBand - 18;

    // Lays one lane out from x at row y; returns the x where the lane ends.
    auto layoutLane = [&] (int lane, int x, int y)
    {
        int index = 0;
        for (const auto* block : lanes[(size_t) lane])
        {
            layout.tiles.push_back ({ block->id, (int) block->type, lane, index++, { x, y, tileWidth, tileHeight } });
            x += tileWidth + tileGap;
        }

        layout.addButtons.push_back ({ lane, { x, y + 8, addButtonSize, addButtonSize } });
        return x + addButtonSize;
    };

    const int endFront = layoutLane (0, leftMargin, middleRow);
    layout.laneBounds[0] = { leftMargin, middleRow, endFront - leftMargin, tileHeight };
    layout.splitPoint = { endFront + junctionGap / 2, middleRow + tileHeight / 2 };

    const int branchStart = endFront + junctionGap;
    const int endA = layoutLane (1, branchStart, rowA);
    const int endB = layoutLane (2, branchStart, rowB);
    const int endBranches = juce::jmax (endA, endB);
    layout.laneBounds[1] = { branchStart, rowA, endBranches - branchStart, tileHeight };
    layout.laneBounds[2] = { branchStart, rowB, endBranches - branchStart, tileHeight };
    layout.joinPoint = { endBranches + junctionGap / 2, middleRow + tileHeight / 2 };

    const int backStart = endBranches + junctionGap;
    const int endBack = layoutLane (3, backStart, middleRow);
    layout.laneBounds[3] = { backStart, middleRow, endBack - backStart, tileHeight };

    if (! layout.split)
    {
        const auto& buttonB = layout.addButtons[2].bounds;
        layout.parallelHint = { buttonB.getX() + hintGap, buttonB.getY(), hintWidth, buttonB.getHeight() };
    }

    // The rows fit the bar unless the tiles stopped shrinking at their smallest width and
    // the back lane's add button ends past the output line's start; then the rows (and the
    // hint) run on, with a margin as wide as the input's before the first tile.
    const bool fits = endBack + lineInset <= width;
    layout.contentWidth = fits ? juce::jmax (0, width) : juce::jmax (endBack, layout.parallelHint.getRight()) + rightMargin;

    return layout;
}

//==============================================================================
const BlockBarLayout::Tile* BlockBarLayout::findTile (juce::Point<int> point) const noexcept
{
    for (const auto& tile : tiles)
        if (tile.bounds.contains (point))
            return &tile;

    return nullptr;
}

const BlockBarLayout::AddButton* BlockBarLayout::findAddButton (juce::Point<int> point) const noexcept
{
    for (const auto& button : addButtons)
        if (button.bounds.contains (point))
            return &button;

    return nullptr;
}

const BlockBarLayout::Tile* BlockBarLayout::findTileWithId (int id) const noexcept
{
    for (const auto& tile : tiles)
        if (tile.id == id)
            return &tile;

    return nullptr;
}

bool BlockBarLayout::isOnDot (const Tile& tile, juce::Point<int> point) noexcept
{
    const auto& b = tile.bounds;
    const int centreY = b.getY() + b.getHeight() / 2;
    return point.x >= b.getX() + 4 && point.x < b.getX() + 26 && point.y >= centreY - 11 && point.y < centreY + 11;
}

juce::Rectangle<float> BlockBarLayout::dotBounds (const Tile& tile) noexcept
{
    const auto& b = tile.bounds;
    return juce::Rectangle<int> (b.getX() + 8, b.getY() + b.getHeight() / 2 - 7, 14, 14).toFloat();
}

int BlockBarLayout::laneCentreY (int lane) const noexcept
{
    const auto& row = laneBounds[(size_t) juce::jlimit (0, numLanes - 1, lane)];
    return row.getY() + row.getHeight() / 2;
}

BlockBarLayout::DropPosition BlockBarLayout::dropTarget (juce::Point<int> point) const noexcept
{
    DropPosition position;

    if (point.x < splitPoint.x)
    {
        position.lane = 0;
    }
    else if (point.x > joinPoint.x)
    {
        position.lane = 3;
    }
    else
    {
        const auto& a = laneBounds[1];
        const auto& b = laneBounds[2];
        const int midline = ((b.getHeight() / 2 + a.getHeight() / 2) + b.getY() + a.getY()) / 2;
        position.lane = point.y > midline ? 2 : 1;
    }

    for (const auto& tile : tiles)
        if (tile.lane == position.lane && point.x > tile.bounds.getX() + tile.bounds.getWidth() / 2)
            position.index = tile.indexInLane + 1;

    return position;
}

juce::Rectangle<int> BlockBarLayout::dropMarker (DropPosition position) const noexcept
{
    const auto lane = juce::jlimit (0, numLanes - 1, position.lane);
    const auto& row = laneBounds[(size_t) lane];
    int x = row.getX();

    for (const auto& tile : tiles)
    {
        if (tile.lane != lane)
            continue;

        if (tile.indexInLane == position.index)
        {
            x = tile.bounds.getX() - tileGap / 2;
            break;
        }

        x = tile.bounds.getRight() + tileGap / 2;
    }

    return { x - 2, row.getY() - 2, 4, tileHeight + 4 };
}
