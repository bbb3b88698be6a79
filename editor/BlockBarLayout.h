#pragma once

#include "engine/Block.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** Where the block bar puts its tiles, add buttons, lane rows and the fork and join of the two
    branches, for a block list and a bar size; and what a point on the bar means for a drop.

    All positions are the bar's own pixels. Front and back share the middle row; branch A runs
    above it and branch B below, both as wide as the longer branch. A plain value; message
    thread.
*/
struct BlockBarLayout
{
    /** One block's tile. */
    struct Tile
    {
        int id = -1;         ///< the block's id
        int type = 0;        ///< kgm::BlockType
        int lane = 0;        ///< kgm::Lane
        int indexInLane = 0; ///< position among the lane's blocks, from 0
        juce::Rectangle<int> bounds;

        bool operator== (const Tile& other) const noexcept
        {
            return id == other.id && type == other.type && lane == other.lane && indexInLane == other.indexInLane && bounds == other.bounds;
        }
        bool operator!= (const Tile& other) const noexcept { return ! operator== (other); }
    };

    /** The round add button at the end of a lane. */
    struct AddButton
    {
        int lane = 0; ///< kgm::Lane
        juce::Rectangle<int> bounds;
    };

    /** A lane and a position in it, counted over the lane's blocks as they stand. */
    struct DropPosition
    {
        int lane = 0;
        int index = 0;
    };

    static constexpr int numLanes = 4;
    static constexpr int tileHeight = 46;
    static constexpr int tileGap = 8;
    static constexpr int addButtonSize = 30;
    static constexpr int headerHeight = 28;
    static constexpr int lineInset = 4; ///< the signal line runs from 4 pixels in from each end

    //==============================================================================
    /** Lays out `blocks` (in chain order) on a bar of `width` x `height` pixels. Allocates.

        Where the tiles, at their smallest width, need more room than the bar has, the rows
        run past its right edge: contentWidth then tells how wide they are, for the bar to
        scroll them. */
    [[nodiscard]] static BlockBarLayout compute (const std::vector<kgm::Block>& blocks, int width, int height);

    /** The width of every tile when `tilesOnLongestPath` tiles share a bar `width` wide:
        140 for none, else 84 .. 168. */
    [[nodiscard]] static int tileWidthFor (int tilesOnLongestPath, int width) noexcept;

    //==============================================================================
    /** The first tile whose bounds contain the point, or nullptr. */
    [[nodiscard]] const Tile* findTile (juce::Point<int> point) const noexcept;

    /** The first add button whose bounds contain the point, or nullptr. */
    [[nodiscard]] const AddButton* findAddButton (juce::Point<int> point) const noexcept;

    /** The tile of a block id, or nullptr. */
    [[nodiscard]] const Tile* findTileWithId (int id) const noexcept;

    /** Whether the point lies on the 22 x 22 square around a tile's on/off dot. */
    [[nodiscard]] static bool isOnDot (const Tile& tile, juce::Point<int> point) noexcept;

    /** The drawn dot of a tile: 14 x 14, 8 pixels in from the left, centred vertically. */
    [[nodiscard]] static juce::Rectangle<float> dotBounds (const Tile& tile) noexcept;

    /** The lane and insertion index a block dropped at the point goes to: left of the fork the
        front lane, right of the join the back lane, in between branch A or B by the midline
        between their rows; the index counts the lane's tiles whose middle lies left of the
        point, the dragged tile included. */
    [[nodiscard]] DropPosition dropTarget (juce::Point<int> point) const noexcept;

    /** The insertion marker for a drop position: 4 pixels wide in the gap before the tile at
        that index (after the lane's last tile for the end), 2 pixels taller than the tiles at
        each end. */
    [[nodiscard]] juce::Rectangle<int> dropMarker (DropPosition position) const noexcept;

    /** The vertical centre of a lane's row. */
    [[nodiscard]] int laneCentreY (int lane) const noexcept;

    //==============================================================================
    std::vector<Tile> tiles;                               ///< lane 0's tiles, then lanes 1, 2 and 3, each in chain order
    std::vector<AddButton> addButtons;                     ///< one per lane, lanes 0 to 3 in order
    std::array<juce::Rectangle<int>, numLanes> laneBounds; ///< the row area of each lane
    juce::Point<int> splitPoint;                           ///< the fork before the branches
    juce::Point<int> joinPoint;                            ///< the join after them
    bool split = false;                                    ///< branch B holds at least one block
    juce::Rectangle<int> parallelHint;                     ///< the hint beside branch B's button while B is empty, else empty
    int contentWidth = 0;                                  ///< the width of the rows: the bar's width, or more where they run past it
};
