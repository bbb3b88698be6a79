#include "editor/StatusLine.h"

#include "services/Translation.h"

#include <vector>

namespace
{
/** A status made from a key with a name in it: the key, and the number of its marker that
    stands for the name. More particular keys come before the keys that would match their
    texts too ("Lade {0} von TONE3000 …" before "Lade {0} …"). */
struct NamedStatus
{
    const char* key;
    int nameMarker;
};

const NamedStatus namedStatuses[] = {
    { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", 0 },
    { "Neu verknüpft: {0} und {1} weitere aus demselben Ordner", 0 },
    { "{0}: in einen Verstärker-Block gehören .nam-Dateien", 0 },
    { "{0}: in einen Box-Block gehören IRs (.wav, .aif, .flac)", 0 },
    { "{0}: diese Fassung gibt es bei TONE3000 nicht mehr", 0 },
    { "Lade {0} von TONE3000 …", 0 },
    { "Lade {0} …", 0 },
    { "Geladen: {0}", 0 },
    { "Preset geladen: {0}", 0 },
    { "Preset gespeichert: {0}", 0 },
    { "Kein Kragmoor-Preset: {0}", 0 },
    { "Aus dem Projekt wiederhergestellt: {0}", 0 },
    { "Wiedergefunden: {0}", 0 },
    { "Zu den Favoriten: {0}", 0 },
};

/** A translated key taken apart at its markers: literals[i] stands before markers[i], the last
    literal after the last marker. */
struct Pattern
{
    juce::StringArray literals;
    std::vector<int> markers;
};

Pattern patternOf (const juce::String& translated)
{
    Pattern pattern;
    juce::String literal;

    for (int i = 0; i < translated.length(); ++i)
    {
        if (translated[i] == '{')
        {
            const int close = translated.indexOfChar (i, '}');
            const auto digits = close > i + 1 ? translated.substring (i + 1, close) : juce::String();

            if (digits.isNotEmpty() && digits.containsOnly ("0123456789"))
            {
                pattern.literals.add (literal);
                pattern.markers.push_back (digits.getIntValue());
                literal.clear();
                i = close;
                continue;
            }
        }

        literal << juce::String::charToString (translated[i]);
    }

    pattern.literals.add (literal);
    return pattern;
}

/** Where the name lies in `text` if it was made from `pattern`: the literals before the name's
    marker are matched from the left, those after it from the right, so that a name holding one
    of the key's words ("Bass und Gitarre.nam") stays whole. */
juce::Range<int> nameIn (const juce::String& text, const Pattern& pattern, int nameMarker)
{
    const auto index = std::find (pattern.markers.begin(), pattern.markers.end(), nameMarker) - pattern.markers.begin();
    if (index >= (std::ptrdiff_t) pattern.markers.size())
        return {};

    const auto& literals = pattern.literals;
    if (! text.startsWith (literals[0]) || ! text.endsWith (literals[literals.size() - 1]))
        return {};

    int start = literals[0].length();
    for (int i = 1; i <= (int) index; ++i)
    {
        const int found = text.indexOf (start, literals[i]);
        if (found < 0)
            return {};
        start = found + literals[i].length();
    }

    int end = text.length() - literals[literals.size() - 1].length();
    for (int i = literals.size() - 2; i > (int) index; --i)
    {
        const int found = text.substring (0, end).lastIndexOf (literals[i]);
        if (found < start)
            return {};
        end = found;
    }

    return end > start ? juce::Range<int> (start, end) : juce::Range<int>();
}

/** The name with `kept` of its characters: the first half and the last, "…" between. */
juce::String shortened (const juce::String& name, int kept)
{
    const int tail = kept / 2;
    const int head = kept - tail;
    return name.substring (0, head).trimEnd() + juce::String::fromUTF8 ("…") + name.substring (name.length() - tail).trimStart();
}
} // namespace

juce::Range<int> StatusLine::namePart (const juce::String& text)
{
    for (const auto& status : namedStatuses)
        if (const auto name = nameIn (text, patternOf (i18n::tr (status.key)), status.nameMarker); ! name.isEmpty())
            return name;

    return {};
}

juce::String StatusLine::fitted (const juce::String& text, const juce::Font& font, float width)
{
    const auto fits = [&font, width] (const juce::String& candidate)
    { return font.getStringWidthFloat (candidate) <= width; };

    if (fits (text))
        return text;

    const auto name = namePart (text);
    if (name.isEmpty())
        return text;

    const auto before = text.substring (0, name.getStart());
    const auto after = text.substring (name.getEnd());
    const auto whole = text.substring (name.getStart(), name.getEnd());
    const auto withName = [&] (int kept)
    { return before + shortened (whole, kept) + after; };

    if (! fits (withName (0)))
        return text;

    // The most characters of the name that fit; a longer name never takes less room.
    int fitting = 0;
    int tooMany = whole.length();
    while (tooMany - fitting > 1)
    {
        const int middle = (fitting + tooMany) / 2;
        (fits (withName (middle)) ? fitting : tooMany) = middle;
    }

    return withName (fitting);
}
