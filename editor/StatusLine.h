#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's status line as it is drawn, within the width it has.

    The processor reports a status as finished text in the interface language. A text that does
    not fit is taken apart by the translated key it was made from: where that key puts a file,
    preset or capture name, the name gives up its middle ("Marshall JCM800 2203…Boost.nam"),
    so that what the line says to do ("– right-click the block to relink") stays whole. Where
    it puts a list of names (missing, restored or found files, joined by ", "), each name gives
    up its own middle, and the last names that find no room are counted ("Lead.nam,
    Celestion…Long.wav und 2 weitere"). A name keeps its start and its end with the extension
    ("Tienda d…ost.krag"): where the whole message leaves it less room, the message gives up
    words at its ends away from the name first ("El preset tiene demasiados elementos o…:
    Tienda.krag"), the part after the name before the part before it, down to a word of each.
    A text made otherwise is left as it is, for the caller to squeeze or cut. Message thread
    (it reads the interface language).
*/
struct StatusLine
{
    /** `text` as it fits `width` pixels in `font`: the text itself when it fits, else with the
        name it holds shortened in its middle by "…" as little as fits (a list: as many names
        as fit with at least 8 characters each, each shortened alike, and the count of the
        rest). A name shown alone keeps at least 15 characters while the message can give up
        words instead, then as many as fit beside the shortest message; the text itself when
        it holds no name or cannot fit even so. Allocates. */
    [[nodiscard]] static juce::String fitted (const juce::String& text, const juce::Font& font, float width);

    /** The part of `text` that is a name, as [start, end) character indices; empty when the text
        was made from no key of the status line's with a name in it. */
    [[nodiscard]] static juce::Range<int> namePart (const juce::String& text);
};
