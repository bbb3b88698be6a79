#pragma once

#include "editor/BlockBarLayout.h"
#include "engine/AmpEngine.h"

/** Paints one tile of the block bar: a dark card with a stripe and an on/off dot in the
    block type's colour, the capture's picture for a catalogue capture, and the two text lines
    of BlockTileText. Message thread.
*/
struct BlockTilePainter
{
    /** The colour of a block type, for the stripe and the dot: amp orange, cab blue, delay
        violet, reverb cyan, equaliser (and any other value) green. */
    [[nodiscard]] static juce::Colour typeColour (int type) noexcept;

    /** Paints the tile of `block` at the tile's bounds; `selected` draws the white outline. */
    static void paint (juce::Graphics& g, const BlockBarLayout::Tile& tile, const kgm::Block& block, const kgm::AmpEngine& engine, bool selected);
};
