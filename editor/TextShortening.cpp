/*
 * Cuts text in the middle around an ellipsis, finds by halving the largest kept length that still
 * fits, and builds path shortening from both: the whole path, then shrunk folders with the name
 * whole, then a shrunk name behind a fixed prefix.
 */
#include "editor/TextShortening.h"

juce::String TextShortening::middleLeftOut (const juce::String& text, int kept)
{
    // Odd counts favour the head: kept 7 keeps 4 characters before the ellipsis and 3 after it,
    // and kept 0 leaves only the ellipsis.
    const int tail = kept / 2;
    const int head = kept - tail;
    return text.substring (0, head).trimEnd() + juce::String::fromUTF8 ("…") + text.substring (text.length() - tail).trimStart();
}

int TextShortening::mostThatFit (int least, int most, const std::function<bool (int)>& fitsWith)
{
    int fitting = least;
    // fitting is always a known fit and tooMany a known miss; halving the gap between them ends
    // with fitting as the largest fit.
    int tooMany = most + 1;
    while (tooMany - fitting > 1)
    {
        const int middle = (fitting + tooMany) / 2;
        (fitsWith (middle) ? fitting : tooMany) = middle;
    }
    return fitting;
}

juce::String TextShortening::pathThatFits (const juce::String& path, const std::function<bool (const juce::String&)>& fits)
{
    if (fits (path))
        return path;

    // The folders and the name keep the separator between them: "…/Crunch.nam".
    const int separator = path.lastIndexOfChar ('/');
    const auto folders = separator > 0 ? path.substring (0, separator) : juce::String();
    const auto name = path.substring (separator + 1);
    const auto withFolders = [&] (int kept)
    { return middleLeftOut (folders, kept) + "/" + name; };

    if (folders.isNotEmpty() && fits (withFolders (0)))
        return withFolders (mostThatFit (0, folders.length() - 1, [&] (int kept)
                                         { return fits (withFolders (kept)); }));

    // With no folders, the prefix is "/" for a root path (separator 0) or empty for a bare name
    // (separator −1).
    const auto prefix = folders.isNotEmpty() ? juce::String::fromUTF8 ("…/") : path.substring (0, separator + 1);
    const auto withName = [&] (int kept)
    { return prefix + middleLeftOut (name, kept); };

    return withName (mostThatFit (0, name.length() - 1, [&] (int kept)
                                  { return fits (withName (kept)); }));
}
