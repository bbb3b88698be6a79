#pragma once

#include <juce_graphics/juce_graphics.h>

/** The sizes the editor's window may take, for one design size on one screen.

    The design's own rules: the window keeps the design's aspect ratio, from 3/4 of the design
    (the width by integer division; 930 x 615 for the 1240 x 820 design) up to twice the design
    (2480 x 1640). Where the room that the screen leaves for the window is smaller, the upper
    limits come down to the largest size of that aspect ratio that fits it: a window never needs
    to reach past its display. Where that size lies below the design's lower limits (a laptop
    screen of 1366 x 768 or 1280 x 720 with the TONE3000 column open, one of 1024 x 600 in every
    state), the lower limits give way to the display: the window takes the one size of the
    aspect ratio that fits the room, so that all of it stays on the screen, but never a size
    below smallestScale. Pure arithmetic; any thread.
*/
class EditorSizeRules
{
public:
    /** The lowest scale of the design that a small screen may bring the window to. The
        design's smallest texts (10 pixels) are 5.5 pixels high there, about as small as they
        still read; the window with the TONE3000 column open and the standalone program's frame
        around it still fits a screen 1024 pixels wide (at 0.552). */
    static constexpr double smallestScale = 0.55;

    /** Rules for a design of `designWidth` x `designHeight` pixels (both above 0) and a room of
        `roomWidth` x `roomHeight` pixels for the window (its display's user area less the
        window's frame, in the editor's pixels). A room of 0 or less in either direction means
        an unknown screen, which caps nothing.
    */
    EditorSizeRules (int designWidth, int designHeight, int roomWidth, int roomHeight) noexcept;

    //==============================================================================
    /** The lower resize limits in pixels: 3/4 of the design; in a room smaller than that, the
        largest size of the design's aspect ratio within it, not below smallestScale. */
    [[nodiscard]] int getMinimumWidth() const noexcept { return minimumWidth; }
    [[nodiscard]] int getMinimumHeight() const noexcept { return minimumHeight; }

    /** The upper resize limits in pixels: twice the design, or the largest size of the
        design's aspect ratio within the room, whichever is smaller; never below the lower (in
        a room smaller than the lower limits, both are the same size). */
    [[nodiscard]] int getMaximumWidth() const noexcept { return maximumWidth; }
    [[nodiscard]] int getMaximumHeight() const noexcept { return maximumHeight; }

    /** The design's width over its height. */
    [[nodiscard]] double getAspectRatio() const noexcept { return (double) designWidth / (double) designHeight; }

    /** The window's size (at the origin) for the design at `scale`, each side rounded to whole
        pixels. Where that passes an upper limit, the size at the largest scale within them;
        never smaller than the lower limits. A scale that is not a positive number counts as 1.
    */
    [[nodiscard]] juce::Rectangle<int> sizeForScale (double scale) const noexcept;

    /** Whether a window of `width` x `height` pixels lies within the limits. */
    [[nodiscard]] bool allows (int width, int height) const noexcept;

    //==============================================================================
    /** The width of a column that a design of `baseWidth` x `designHeight` pixels wants to
        widen by `wantedWidth`, in a room `roomWidth` pixels wide (as for the constructor): the
        wanted width where the window with it fits the room at smallestScale; else the widest
        column with which it does (its whole pixels at least that scale of the design), but no
        narrower than `narrowestWidth`. On a screen where even the smallest scale is too wide
        for the column, the column gives way, rather than the window reaching past the screen
        or its texts getting smaller still. A room of 0 or less (an unknown screen) leaves the
        wanted width.
    */
    [[nodiscard]] static int columnWidthFor (int baseWidth, int designHeight, int wantedWidth, int narrowestWidth, int roomWidth) noexcept;

private:
    int designWidth, designHeight;
    int minimumWidth, minimumHeight, maximumWidth, maximumHeight;
};
