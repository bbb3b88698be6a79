#pragma once

#include "processor/KragmoorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <optional>

/** The block bar's two pop-up menus: what the add button of a lane and the context menu of a
    block offer, and what a chosen item does to the chain.

    The bar shows the menus asynchronously; by the time an answer arrives the chain may have
    changed, so every result looks its block up again by id and does nothing when it is gone.
    Message thread.
*/
struct BlockMenus
{
    /** Item ids of the context menu; moving to lane n uses moveToLane + n. */
    enum BlockItem
    {
        toggleOn = 1,
        duplicate = 2,
        unloadFile = 3,
        resetControls = 4,
        removeBlock = 5,
        pickFromCatalogue = 6,
        relink = 7,
        redownload = 8,
        moveToLane = 10
    };

    /** What the bar does after a context menu answer has taken effect. */
    enum class Followup
    {
        nothing,           ///< dismissed, unknown item or the block is gone
        relayout,          ///< the chain or the block changed: lay the bar out again and repaint
        pickFromCatalogue, ///< hand the block to the editor's catalogue pick
        chooseRelink       ///< open the chooser for a replacement of the missing file
    };

    //==============================================================================
    /** The add menu of a lane: a header naming the lane, then amp, cab, EQ, delay and reverb
        as items 1 to 5. */
    [[nodiscard]] static juce::PopupMenu createAddMenu (kgm::Lane lane);

    /** The block type of an add menu item, or nullopt for 0 (dismissed) and unknown ids. */
    [[nodiscard]] static std::optional<kgm::BlockType> typeForAddItem (int itemId) noexcept;

    /** Adds a block of the chosen type at the end of the lane and selects it; a full chain
        puts an error on the status line. Returns the new block's id, -1 when the chain was
        full, and nothing (doing nothing) for a dismissed menu or an unknown item. */
    static std::optional<int> applyAddMenuResult (KragmoorProcessor& processor, kgm::Lane lane, int itemId);

    //==============================================================================
    /** The context menu of a block: relink and re-download for a missing file, the catalogue
        pick for amps and cabs, on/off, duplicate, moves to the other lanes, unload, reset and
        remove. Empty when no block has the id. The missing file's header names its path;
        where the header is wider than `headerWidth` (pixels of headerFont(); see
        headerRoom()), the path's folders give up their middle, its file name stays whole. */
    [[nodiscard]] static juce::PopupMenu createBlockMenu (const KragmoorProcessor& processor, int blockId,
                                                          float headerWidth = std::numeric_limits<float>::max());

    /** The widest a header's text can be drawn in a menu opened from `target` at
        `screenPosition`, in the menu's own pixels: the framework makes a menu no wider than
        the user area of the display there, less its margins, at the target's scale. */
    [[nodiscard]] static float headerRoom (const juce::Component& target, juce::Point<int> screenPosition);

    /** The font the framework draws a menu's headers in: its default look's menu font, bold
        (the block menus have no look of their own). */
    [[nodiscard]] static juce::Font headerFont();

    /** Carries out a context menu answer for the block and says what the bar does next. */
    static Followup applyBlockMenuResult (KragmoorProcessor& processor, int blockId, int itemId);
};
