#pragma once

#include "services/Translation.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace kgmtest
{
/** Whether a list of names that the status line shows (the part between its key's words)
    holds the first of `names` in their order, each whole or with only its own middle left out
    ("Marshall…Boost.nam", never the start of one name and the end of another), and counts the
    rest in the interface language's words ("und 2 weitere"). `allShown` asks in addition that
    no name was counted. */
inline ::testing::AssertionResult isListOf (const juce::String& shownList, const juce::StringArray& names, bool allShown = false)
{
    const auto ellipsis = juce::String::fromUTF8 ("…");
    const auto countKey = i18n::tr ("{0} und {1} weitere");
    const auto countMiddle = countKey.fromFirstOccurrenceOf ("{0}", false, false).upToFirstOccurrenceOf ("{1}", false, false);
    const auto countEnd = countKey.fromFirstOccurrenceOf ("{1}", false, false);

    auto list = shownList;
    int counted = 0;
    if (const int countAt = list.lastIndexOf (countMiddle); countAt > 0 && list.endsWith (countEnd))
    {
        counted = list.substring (countAt + countMiddle.length(), list.length() - countEnd.length()).getIntValue();
        list = list.substring (0, countAt);
    }

    juce::StringArray shown;
    for (auto rest = list; rest.isNotEmpty(); rest = rest.fromFirstOccurrenceOf (", ", false, false))
        shown.add (rest.upToFirstOccurrenceOf (", ", false, false));

    if (shown.isEmpty() || shown.size() + counted != names.size())
        return ::testing::AssertionFailure() << shown.size() << " names shown and " << counted << " counted of " << names.size() << ": " << shownList;

    if (allShown && counted > 0)
        return ::testing::AssertionFailure() << counted << " names counted, not shown: " << shownList;

    for (int i = 0; i < shown.size(); ++i)
    {
        const auto& piece = shown[i];
        const auto head = piece.upToFirstOccurrenceOf (ellipsis, false, false);
        const auto tail = piece.fromFirstOccurrenceOf (ellipsis, false, false);
        const bool ownMiddleLeftOut = piece.contains (ellipsis) && head.length() >= 3 && tail.length() >= 3
                                      && names[i].startsWith (head) && names[i].endsWith (tail);

        if (piece != names[i] && ! ownMiddleLeftOut)
            return ::testing::AssertionFailure() << "\"" << piece << "\" is not the name \"" << names[i] << "\": " << shownList;
    }

    return ::testing::AssertionSuccess();
}
/** A status of the window's status line with a name in it ({0}; {1}, where the key has one, is
    a count), whether it reports an error (in the bold font, else in italics), and a short and a
    long name of the kind it shows. */
struct StatusWithAName
{
    const char* key;
    bool isError;
    const char* shortName;
    const char* longName;
};

inline const StatusWithAName statusesWithAName[] = {
    { "Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", true, "Crunch.nam", "Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost.nam" },
    { "Aus dem Projekt wiederhergestellt: {0}", false, "Room.wav", "Celestion Vintage 30 4x12 SM57 and R121 Ribbon Blend Long.wav" },
    { "Wiedergefunden: {0}", false, "Crunch.nam", "Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost.nam" },
    { "Neu verknüpft: {0} und {1} weitere aus demselben Ordner", false, "Crunch.nam", "Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost.nam" },
    { "{0}: in einen Verstärker-Block gehören .nam-Dateien", true, "Room.wav", "Celestion Vintage 30 4x12 SM57 and R121 Ribbon Blend Long.wav" },
    { "{0}: in einen Box-Block gehören IRs (.wav, .aif, .flac)", true, "Crunch.nam", "Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost.nam" },
    { "{0}: diese Fassung gibt es bei TONE3000 nicht mehr", true, "Plexi Crunch", "Plexi Super Lead 1959 Bright Channel Jumpered Full Rig by Somebody" },
    { "Lade {0} von TONE3000 …", false, "Plexi Crunch", "Plexi Super Lead 1959 Bright Channel Jumpered Full Rig by Somebody" },
    { "Lade {0} …", false, "Tienda 2.krag", "Tienda de Lead Marshall JCM800 2203 Master 6 Gain 8 Boost.krag" },
    { "Geladen: {0}", false, "Crunch", "Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost" },
    { "Preset geladen: {0}", false, "Tienda 2", "Tienda de Lead Marshall JCM800 2203 Master 6 Gain 8 Boost" },
    { "Preset gespeichert: {0}", false, "Tienda 2", "Tienda de Lead Marshall JCM800 2203 Master 6 Gain 8 Boost" },
    { "Kein Kragmoor-Preset: {0}", true, "Tienda 2.krag", "Tienda de Lead Marshall JCM800 2203 Master 6 Gain 8 Boost.krag" },
    { "Preset zu groß: {0}", true, "Tienda 2.krag", "Tienda de Lead Marshall JCM800 2203 Master 6 Gain 8 Boost.krag" },
    { "Preset hat zu viele Elemente oder ist zu tief verschachtelt: {0}", true, "Tienda 2.krag", "Tienda de Lead Marshall JCM800 2203 Master 6 Gain 8 Boost.krag" },
    { "Preset enthält unzulässige base64-Attribute: {0}", true, "Tienda 2.krag", "Tienda de Lead Marshall JCM800 2203 Master 6 Gain 8 Boost.krag" },
    { "Preset lässt sich nicht laden: {0}", true, "Tienda 2.krag", "Tienda de Lead Marshall JCM800 2203 Master 6 Gain 8 Boost.krag" },
    { "Zu den Favoriten: {0}", false, "Crunch.nam", "Marshall JCM800 2203 Lead Channel Master 6 Gain 8 with TS808 Boost.nam" },
};

/** Whether a status line shows `name` so that it reads: whole, or its start (six characters at
    least), "…" and its end, which holds its whole extension (".nam") or, for a name without
    one, six characters at least. */
inline ::testing::AssertionResult showsReadableName (const juce::String& line, const juce::String& name)
{
    if (line.contains (name))
        return ::testing::AssertionSuccess();

    const auto ellipsis = juce::String::fromUTF8 ("…");
    const int dot = name.lastIndexOfChar ('.');
    const int leastTail = dot > 0 ? name.length() - dot : 6;

    for (int at = line.indexOf (name.substring (0, 6)); at >= 0; at = line.indexOf (at + 1, name.substring (0, 6)))
    {
        int head = 6;
        while (at + head < line.length() && head < name.length() && line[at + head] == name[head])
            ++head;

        const int tailStart = at + head + ellipsis.length();
        if (line.substring (at + head, tailStart) != ellipsis)
            continue;

        for (int tail = name.length() - 1; tail >= leastTail; --tail)
            if (line.substring (tailStart).startsWith (name.getLastCharacters (tail)))
                return ::testing::AssertionSuccess();
    }

    return ::testing::AssertionFailure() << "\"" << name << "\" does not read in \"" << line << "\"";
}
} // namespace kgmtest
