#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The scale the player gave the editor's window, kept while a browser column holds the window
    at a lower one.

    Opening, closing or switching the column keeps the window's scale where the new width fits
    the display; where it does not, the window goes to the largest scale that fits. This notes
    the scale asked for in that case, so that the next change of column (closing the column, or
    switching to the narrower tab) asks for it again instead of the lowered one. Any other
    change of the window's size (a drag of its corner, a host's or the display's) is the
    player's or the screen's new choice, and the noted scale no longer counts. Pure; any thread.
*/
class ChosenScale
{
public:
    /** The scale that a change of column should keep for a window of `size` laid out at
        `designWidth`: the scale noted with the last change when the window still has the size
        that change gave it, else the window's own (1 for a window without a width). */
    [[nodiscard]] double scaleToKeep (juce::Rectangle<int> size, int designWidth) const noexcept;

    /** Notes the outcome of a change of column: it asked for `scale` and gave the window
        `size` at `designWidth`. A window that got a lower scale than that keeps it noted. */
    void noteChange (double scale, juce::Rectangle<int> size, int designWidth) noexcept;

private:
    std::optional<double> lowered;  // the scale asked for, while the window is held below it
    juce::Rectangle<int> heldSize;  // the size the window was held at then
};
