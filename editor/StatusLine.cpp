#include "editor/StatusLine.h"

#include "editor/TextShortening.h"
#include "services/Translation.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace
{
/** A status made from a key with a name in it: the key, the number of its marker that
    stands for the name, and whether the processor puts a list of names there, joined by ", ".
    More particular keys come before the keys that would match their texts too ("Lade {0} von
    TONE3000 …" before "Lade {0} …"). */
struct NamedStatus
{
    const char* key;
    int nameMarker;
    bool isList = false;
};

const NamedStatus namedStatuses[] = {
    { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", 0, true },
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
    { "Preset zu groß: {0}", 0 },
    { "Preset hat zu viele Elemente oder ist zu tief verschachtelt: {0}", 0 },
    { "Preset enthält unzulässige base64-Attribute: {0}", 0 },
    { "Preset lässt sich nicht laden: {0}", 0 },
    { "Aus dem Projekt wiederhergestellt: {0}", 0, true },
    { "Wiedergefunden: {0}", 0, true },
    { "Zu den Favoriten: {0}", 0 },
};

/** What joins the names of a list. */
constexpr const char* listSeparator = ", ";

/** The characters each name of a list keeps at least while more than one is shown. */
constexpr int leastKeptPerListedName = 8;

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

/** The status that `text` was made from, and where its name lies; nothing when it holds none. */
std::optional<std::pair<const NamedStatus*, juce::Range<int>>> statusOf (const juce::String& text)
{
    for (const auto& status : namedStatuses)
        if (const auto name = nameIn (text, patternOf (i18n::tr (status.key)), status.nameMarker); ! name.isEmpty())
            return std::pair { &status, name };

    return std::nullopt;
}

/** The names of a list, split at each separator. */
juce::StringArray namesOf (const juce::String& list)
{
    juce::StringArray names;
    const juce::String separator (listSeparator);

    for (int start = 0;;)
    {
        const int end = list.indexOf (start, separator);
        names.add (list.substring (start, end < 0 ? list.length() : end));

        if (end < 0)
            return names;

        start = end + separator.length();
    }
}

/** The name as it fits `kept` characters: whole when it is no longer, else shortened. */
juce::String capped (const juce::String& name, int kept)
{
    return name.length() <= kept ? name : TextShortening::middleLeftOut (name, kept);
}
} // namespace

juce::Range<int> StatusLine::namePart (const juce::String& text)
{
    const auto status = statusOf (text);
    return status.has_value() ? status->second : juce::Range<int>();
}

juce::String StatusLine::fitted (const juce::String& text, const juce::Font& font, float width)
{
    const auto fits = [&font, width] (const juce::String& candidate)
    { return font.getStringWidthFloat (candidate) <= width; };

    if (fits (text))
        return text;

    const auto status = statusOf (text);
    if (! status.has_value())
        return text;

    const auto [named, name] = *status;
    const auto before = text.substring (0, name.getStart());
    const auto after = text.substring (name.getEnd());
    const auto whole = text.substring (name.getStart(), name.getEnd());

    // A list gives each name its own middle, never one name made of the start of one and the
    // end of another; the names that find no room at all are counted.
    const auto names = named->isList ? namesOf (whole) : juce::StringArray (whole);

    int longest = 0;
    for (const auto& each : names)
        longest = juce::jmax (longest, each.length());

    for (int shown = names.size(); shown > 0; --shown)
    {
        const auto withNames = [&] (int kept)
        {
            juce::StringArray cappedNames;
            for (int i = 0; i < shown; ++i)
                cappedNames.add (capped (names[i], kept));

            auto list = cappedNames.joinIntoString (listSeparator);
            if (shown < names.size())
                list = i18n::trFormat ("{0} und {1} weitere", { list, juce::String (names.size() - shown) });

            return before + list + after;
        };

        const int least = shown > 1 ? leastKeptPerListedName : 0;
        if (fits (withNames (least)))
            return withNames (TextShortening::mostThatFit (least, longest, [&] (int kept)
                                                           { return fits (withNames (kept)); }));
    }

    return text;
}
