#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Shortens names and paths in their middle with "…", as little as lets them fit, so that a
    file's name stays readable where a whole text has no room: the status line's names and the
    paths of menu headers. Pure; any thread; allocates. */
struct TextShortening
{
    /** `text` with `kept` of its characters, the first half and the last, "…" between (blanks
        beside it dropped). */
    [[nodiscard]] static juce::String middleLeftOut (const juce::String& text, int kept);

    /** The most characters, from `least` up to `most`, for which `fitsWith` holds, when it
        holds for `least`; `fitsWith` must hold for fewer characters wherever it holds for more. */
    [[nodiscard]] static int mostThatFit (int least, int most, const std::function<bool (int)>& fitsWith);

    /** `path` as `fits` takes it: the path itself when it fits; else its folders give up their
        middle as little as fits ("/home/pla…/Live/Crunch.nam"), its file name whole; where even
        "…/Crunch.nam" does not fit, the name gives up its middle too, as little as fits; that
        shortest form when nothing fits. */
    [[nodiscard]] static juce::String pathThatFits (const juce::String& path, const std::function<bool (const juce::String&)>& fits);
};
