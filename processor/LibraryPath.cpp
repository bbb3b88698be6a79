#include "processor/LibraryPath.h"

#include <limits>

namespace
{
/** The decimal value of a non-empty run of the digits 0-9; 0 for anything else and for values
    that a 32-bit integer cannot hold (such a path is treated as outside the library). */
int positiveDecimal (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return 0;

    juce::int64 value = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        value = value * 10 + (p.getAndAdvance() - '0');

        if (value > std::numeric_limits<int>::max())
            return 0;
    }

    return (int) value;
}
} // namespace

juce::StringArray splitPath (const juce::String& path)
{
    juce::StringArray components;
    components.addTokens (path.replaceCharacter ('\\', '/'), "/", {});

    for (int i = components.size(); --i >= 0;)
        if (components[i].trim().isEmpty())
            components.remove (i);

    return components;
}

juce::String fileNameOfPath (const juce::String& path)
{
    const auto components = splitPath (path);
    return components.isEmpty() ? juce::String() : components[components.size() - 1];
}

DownloadIds parseDownloadPath (const juce::String& path)
{
    const auto c = splitPath (path);
    const int n = c.size();

    if (n < 3 || c[n - 3] != "TONE3000")
        return {};

    const auto& toneFolder = c[n - 2];
    const int toneId = positiveDecimal (toneFolder.upToFirstOccurrenceOf (" ", false, false));

    // The model number follows the last " #" of the name, up to the extension.
    const auto& modelFile = c[n - 1];
    const auto stem = modelFile.upToLastOccurrenceOf (".", false, false);
    const int modelId = stem.contains (" #") ? positiveDecimal (stem.fromLastOccurrenceOf (" #", false, false)) : 0;

    if (toneId > 0 && modelId > 0)
        return { toneId, modelId };

    return {};
}
