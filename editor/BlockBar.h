#pragma once

#include "editor/BlockBarLayout.h"
#include "editor/BlockBarScroll.h"
#include "editor/ExtensionChooser.h"
#include "processor/KragmoorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The chain editor of the plug-in window: every block of the chain as a tile, in the four
    lanes (front, branch A above branch B, back) joined by lines that show the signal path.

    A click selects a block, a click on its dot or a double-click switches it on or off, a drag
    moves it to another place in any lane, the round button at the end of a lane adds a block,
    and a right click opens the block's menu. The bar keeps no copy of the chain: it reads the
    engine's block list at every layout and paint and edits through the engine and the
    processor. Tile drags run in the nearest parent drag-and-drop container and carry the
    description "block:" followed by the block id.

    A chain whose tiles, at their smallest width, need more room than the bar has scrolls
    sideways: a thin scroll bar appears below the rows, the mouse wheel (also with shift)
    moves them, a tile or file dragged near the left or right edge makes them follow, and a
    block that becomes selected (or whose place changes) is scrolled fully into view; a block
    just added at the end of its lane comes with the lane's add button, ready for the next,
    and an add that finds the chain full leaves the rows where they are. A chain put in place
    whole (a preset, a state, a new preset) starts at the left end, unless its selected block
    lies further on.

    Message thread only.
*/
class BlockBar : public juce::Component
    , public juce::DragAndDropTarget
    , private juce::ScrollBar::Listener
    , private juce::Timer
{
public:
    /** The bar of `processor`'s chain; the processor must outlive it. */
    explicit BlockBar (KragmoorProcessor& processor);

    ~BlockBar() override;

    //==============================================================================
    /** Called with a block id by the block menu's catalogue item; empty until set. */
    std::function<void (int blockId)> onCatalogPick;

    /** Lays the tiles, add buttons and lanes out again from the current chain and size.
        Does not repaint. */
    void layoutTiles();

    /** The id of the tile at a point in the bar's coordinates, -1 when there is none (also
        where a tile lies scrolled out of view). */
    [[nodiscard]] int tileAt (juce::Point<int> point) const;

    /** How far the rows are scrolled to the left, in pixels; 0 while they fit the bar. */
    [[nodiscard]] int getScrollOffset() const noexcept { return scroll.getOffset(); }

    /** Something dragged over the window (files, a tile) is at this point in the bar's
        coordinates: while it rests near the bar's left or right edge the rows scroll that
        way, until stopFollowingDrag() or a point elsewhere. */
    void followDragAt (juce::Point<int> point);

    /** The drag has left or ended: the rows stop following it. */
    void stopFollowingDrag();

    /** Where the bar's heading line is drawn: from the left, ending before the window's
        status line, which the editor draws at the right end of the same row. */
    [[nodiscard]] juce::Rectangle<int> headerArea() const noexcept;

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** @internal */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

    /** @internal */
    bool isInterestedInDragSource (const SourceDetails&) override;
    /** @internal */
    void itemDragMove (const SourceDetails&) override;
    /** @internal */
    void itemDragExit (const SourceDetails&) override;
    /** @internal */
    void itemDropped (const SourceDetails&) override;

private:
    /** What a press landed on: a tile's body or its dot; id -1 for neither. */
    struct PressTarget
    {
        int id = -1;
        bool onDot = false;
    };

    //==============================================================================
    void relayout();
    void revealTile (int blockId);
    [[nodiscard]] juce::Range<int> revealedSpan (int blockId, bool withAddButton) const noexcept;
    void scrollRowsTo (int offset);
    void offsetChanged();
    void syncScrollBar();
    void updateDropHover();
    [[nodiscard]] juce::Rectangle<int> rowView() const noexcept;
    [[nodiscard]] juce::Point<int> toRows (juce::Point<int> point) const noexcept;
    [[nodiscard]] juce::Rectangle<int> toBar (juce::Rectangle<int> rowArea) const noexcept;
    [[nodiscard]] PressTarget pressTargetAt (juce::Point<int> point) const;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void timerCallback() override;

    void toggleBlock (int blockId);
    void showAddMenu (kgm::Lane lane, juce::Rectangle<int> buttonBounds);
    void addMenuChosen (kgm::Lane lane, int result);
    void showBlockMenu (int blockId, juce::Point<int> screenPosition);
    void blockMenuChosen (int blockId, int result);
    void chooseRelink (int blockId);
    void relinkChosen (int blockId, const juce::File& file);

    void paintHeader (juce::Graphics&) const;
    void paintConnectors (juce::Graphics&) const;
    void paintBranchLabels (juce::Graphics&) const;
    void paintTiles (juce::Graphics&) const;
    void paintAddButtons (juce::Graphics&) const;
    void paintScrollTrack (juce::Graphics&) const;
    static void drawConnector (juce::Graphics&, juce::Point<int> from, juce::Point<int> to, bool dashed);

    //==============================================================================
    std::unique_ptr<ExtensionChooser> chooser; // the relink chooser while it is open
    KragmoorProcessor& processor;
    BlockBarLayout layout; // in the rows' own coordinates, which scroll under the bar
    BlockBarScroll scroll;
    juce::ScrollBar scrollBar { false };
    int shownSelection = -1; // the selected block at the last layout
    PressTarget lastPress;   // the last single press, which a double click's second press keeps

    // The engine's whole-chain number at the last layout: a chain put in place changes it.
    int shownWholeChain = 0;

    int pressedId = -1;       // tile pressed for a possible drag
    bool dragStarted = false; // that press has started its drag
    bool dropActive = false;  // a block drag hovers over the bar
    int dropLane = 0;
    int dropIndex = 0;
    juce::Rectangle<int> dropMarker;       // in the rows' coordinates
    juce::Point<int> dragPosition;         // where the hovering tile drag is, in the bar's
    juce::Point<int> followedDragPosition; // where the drag that the rows follow rests

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockBar)
};
