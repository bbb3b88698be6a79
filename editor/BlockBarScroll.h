#pragma once

#include <juce_core/juce_core.h>

/** How far the block bar's rows are scrolled sideways.

    The rows are laid out once, in their own coordinates from x 0 to the width they need (the
    content); the bar shows the part from the offset to the offset plus its own width (the
    view). While the content fits the view the offset stays 0. The value class knows the
    steps of the mouse wheel and of a drag that rests near an edge, and the least scroll that
    brings a span of the content fully into view. A plain value; message thread.
*/
class BlockBarScroll
{
public:
    /** Pixels from the view's left or right edge within which a resting drag scrolls. */
    static constexpr int edgeZone = 48;

    /** The most a resting drag scrolls per step, deep at the edge. */
    static constexpr int maxEdgeStep = 20;

    /** The room a revealed span keeps from the view's edges, where the content allows. */
    static constexpr int revealMargin = 14;

    //==============================================================================
    /** Sets the content's and the view's widths and keeps the offset within the range they
        allow. */
    void setWidths (int contentWidth, int viewWidth) noexcept;

    [[nodiscard]] int getOffset() const noexcept { return offset; }
    [[nodiscard]] int getContentWidth() const noexcept { return content; }
    [[nodiscard]] int getViewWidth() const noexcept { return view; }

    /** The largest offset: 0 while the content fits the view. */
    [[nodiscard]] int maxOffset() const noexcept;

    /** Whether the content is wider than the view. */
    [[nodiscard]] bool canScroll() const noexcept { return maxOffset() > 0; }

    //==============================================================================
    /** Moves to an offset, kept within range; returns whether the offset changed. */
    bool scrollTo (int newOffset) noexcept;

    /** Moves by a distance, kept within range; returns whether the offset changed. */
    bool scrollBy (int distance) noexcept { return scrollTo (offset + distance); }

    /** Scrolls as little as needed to show the content's span [start, end) whole, with
        revealMargin to spare on both sides where the content allows; returns whether the
        offset changed. A span wider than the view shows its start. */
    bool reveal (juce::Range<int> span) noexcept;

    /** The step a drag resting at the view's x scrolls by: negative within edgeZone of the
        left edge, positive within it of the right edge, growing from 1 to maxEdgeStep toward
        the edge; 0 elsewhere, outside the view, and where the content ends on that side. */
    [[nodiscard]] int edgeStep (int viewX) const noexcept;

    /** The pixels one mouse-wheel movement scrolls by: the horizontal part of the movement
        when it has one, else the vertical (a plain wheel or shift and wheel); wheel down or
        right moves the view toward the content's end. */
    [[nodiscard]] static int wheelDistance (float deltaX, float deltaY) noexcept;

private:
    int content = 0;
    int view = 0;
    int offset = 0;
};
