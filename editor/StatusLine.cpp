#include "editor/StatusLine.h"

#include "editor/TextShortening.h"
#include "services/Translation.h"

#include <algorithm>
#include <functional>
#include <iterator>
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

/** The characters a name shown alone keeps at least before the message gives up words: eight
    of its start and seven of its end, which hold an extension and a little before it. */
constexpr int leastKeptOfAName = 15;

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

/** Whether a character joins a message's words to the name beside it (": ", " – ", " …"), or
    ends a word that the message gives up after it. */
bool isJoining (juce::juce_wchar c) noexcept
{
    // Blank, no-break space, punctuation, dashes, the ellipsis, quotation marks, brackets.
    constexpr juce::juce_wchar joining[] = { ' ', 0xa0, ':', ';', ',', '.', '-', 0x2013, 0x2014, 0x2026, '"', 0x201e, 0x201c, 0x201d, 0xab, 0xbb, '(', ')' };
    return std::find (std::begin (joining), std::end (joining), c) != std::end (joining);
}

/** Which side of the name a part of the message lies on. */
enum class Side
{
    beforeName,
    afterName
};

/** The forms of a part of the message, from whole to its first word: it gives up its words
    one by one at the end away from the name, "…" in their place, and keeps what joins it to
    the name (": " before it, " – " after it). */
juce::StringArray formsOf (const juce::String& part, Side side)
{
    int start = 0;
    int end = part.length();

    if (side == Side::beforeName)
        while (end > 0 && isJoining (part[end - 1]))
            --end;
    else
        while (start < end && isJoining (part[start]))
            ++start;

    const auto lead = part.substring (0, start);
    const auto words = part.substring (start, end);
    const auto joint = part.substring (end);

    juce::StringArray forms (part);

    for (int blank = words.lastIndexOfChar (' '); blank > 0; blank = words.substring (0, blank).lastIndexOfChar (' '))
    {
        auto kept = words.substring (0, blank);
        while (kept.isNotEmpty() && isJoining (kept.getLastCharacter()))
            kept = kept.dropLastCharacters (1);

        if (kept.isNotEmpty())
            forms.add (lead + kept + juce::String::fromUTF8 ("…") + joint);
    }

    return forms;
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

    // The first `shown` names, each cut to `kept` characters, and the count of the rest.
    const auto listOf = [&] (int shown, int kept)
    {
        juce::StringArray cappedNames;
        for (int i = 0; i < shown; ++i)
            cappedNames.add (capped (names[i], kept));

        auto list = cappedNames.joinIntoString (listSeparator);
        if (shown < names.size())
            list = i18n::trFormat ("{0} und {1} weitere", { list, juce::String (names.size() - shown) });

        return list;
    };

    // The line with the names as long as fits, when it fits with them at `least` characters.
    const auto longestThatFits = [&] (const juce::String& head, int shown, int least, const juce::String& tail) -> std::optional<juce::String>
    {
        const auto line = [&] (int kept)
        { return head + listOf (shown, kept) + tail; };

        if (! fits (line (least)))
            return std::nullopt;

        return line (TextShortening::mostThatFit (least, longest, [&] (int kept)
                                                  { return fits (line (kept)); }));
    };

    // The message stays whole while the names can give up their middles and still read.
    for (int shown = names.size(); shown > 0; --shown)
        if (auto line = longestThatFits (before, shown, shown > 1 ? leastKeptPerListedName : leastKeptOfAName, after))
            return *line;

    // Else the message gives up words, the part after the name first, before the first name
    // (the others counted) gets shorter than that.
    const auto beforeForms = formsOf (before, Side::beforeName);
    const auto afterForms = formsOf (after, Side::afterName);

    for (const auto& tail : afterForms)
        if (auto line = longestThatFits (before, 1, leastKeptOfAName, tail))
            return *line;

    for (const auto& head : beforeForms)
        if (auto line = longestThatFits (head, 1, leastKeptOfAName, afterForms[afterForms.size() - 1]))
            return *line;

    // Where even that has no room, the shortest message keeps what is left for the name.
    if (auto line = longestThatFits (beforeForms[beforeForms.size() - 1], 1, 0, afterForms[afterForms.size() - 1]))
        return *line;

    return text;
}
