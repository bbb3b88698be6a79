/*
 * Pins down the process-wide tunings() table, which the tuner panel indexes. The checks cover its
 * 27 rows with their German group and name keys, flat spelling and MIDI notes, and that each key
 * has exactly one entry in the translation table. They also cover parseNote on note tokens,
 * noteName across languages, spellings and octave display, and the cents bands that tuneColour
 * turns into green, amber and red.
 */
#include "editor/Tunings.h"
#include "services/Translation.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

// The order matters, because the panel's combo-box ids are the row index plus 1.
TEST (Tunings, TwentySevenRowsInOrder)
{
    struct Row
    {
        const char* group;
        const char* name;
        bool flats;
    };

    const std::vector<Row> expected {
        { "Chromatisch", "Chromatisch", false },
        { "Gitarre 6", "Standard (E)", false },
        { "Gitarre 6", "E♭-Standard (½ Ton tiefer)", true },
        { "Gitarre 6", "D-Standard (1 Ton tiefer)", false },
        { "Gitarre 6", "C♯-Standard (1½ Töne tiefer)", true },
        { "Gitarre 6", "C-Standard (2 Töne tiefer)", true },
        { "Gitarre 6", "H-Standard / Bariton", false },
        { "Gitarre 6", "Drop D", false },
        { "Gitarre 6", "Drop C♯", true },
        { "Gitarre 6", "Drop C", false },
        { "Gitarre 6", "Drop H", false },
        { "Gitarre 6", "Drop A", false },
        { "Gitarre 6", "Double Drop D", false },
        { "Gitarre 6", "DADGAD", false },
        { "Gitarre 6", "Open D", false },
        { "Gitarre 6", "Open G", false },
        { "Gitarre 6", "Open E", false },
        { "Gitarre 6", "Open A", false },
        { "Gitarre 6", "Open C", false },
        { "Gitarre 7", "7 Saiten: Standard (H)", false },
        { "Gitarre 7", "7 Saiten: A-Standard", false },
        { "Gitarre 7", "7 Saiten: Drop A", false },
        { "Gitarre 8", "8 Saiten: Standard (F♯)", false },
        { "Gitarre 8", "8 Saiten: Drop E", false },
        { "Bass", "Bass 4: Standard (E)", false },
        { "Bass", "Bass 4: Drop D", false },
        { "Bass", "Bass 5: Standard (H)", false },
    };

    const auto& table = tunings();
    ASSERT_EQ (table.size(), expected.size());
    // Every call must return the same object.
    EXPECT_EQ (&table, &tunings()) << "one table for the process";

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (table[i].group, utf8 (expected[i].group)) << i;
        EXPECT_EQ (table[i].name, utf8 (expected[i].name)) << i;
        EXPECT_EQ (table[i].flats, expected[i].flats) << i;
    }

    EXPECT_TRUE (table[0].notes.empty());
    // Six-string standard spans MIDI 40..64. The five-string bass row starts at 23.
    EXPECT_EQ (table[1].notes, (std::vector<int> { 40, 45, 50, 55, 59, 64 }));
    EXPECT_EQ (table[26].notes, (std::vector<int> { 23, 28, 33, 38, 43 }));
}

TEST (Tunings, EveryGroupAndNameIsTranslated)
{
    i18n::setLanguage ("es");
    std::set<juce::String> keys;
    // Column 0 of the translation table holds the source keys. Each group and name must appear
    // there once.
    for (int row = 0; row < i18n::tableSize(); ++row)
        keys.insert (juce::String::fromUTF8 (i18n::tableCell (row, 0)));

    for (const auto& tuning : tunings())
    {
        EXPECT_EQ (keys.count (tuning.group), 1u) << tuning.group;
        EXPECT_EQ (keys.count (tuning.name), 1u) << tuning.name;
    }

    // Row 7 is "Drop D", which in Spanish becomes "Drop Re".
    EXPECT_EQ (i18n::tr (tunings()[7].name), utf8 ("Drop Re"));
}

TEST (Tunings, ParseNote)
{
    // Notes count from C-1 = 0, so A4 = 12 · 5 + 9 = 69 and Bb2 = 12 · 3 + 10 = 46. Tokens without
    // a readable octave land in octave 0: C → 12, G#x → 20.
    const std::vector<std::pair<const char*, int>> cases {
        { "A4", 69 },
        { "E2", 40 },
        { "B0", 23 },
        { "F#1", 30 },
        { "Bb2", 46 },
        { "Db3", 49 },
        { "C", 12 },
        { "C-1", 0 },
        { "X3", 47 },
        { "G#x", 20 },
    };

    for (const auto& [token, note] : cases)
        EXPECT_EQ (parseNote (token), note) << token;
}

TEST (Tunings, NoteNamesPerLanguage)
{
    struct Case
    {
        const char* language;
        int note;
        bool flats;
        bool withOctave;
        const char* name;
    };

    // German writes B for B♭ and H for B natural. The flats flag picks the ♭ or ♯ spelling of
    // black keys (61 as D♭4 or C♯4), and note -1 wraps to the pitch class B.
    const std::vector<Case> cases {
        { "de", 70, true, true, "B4" },
        { "en", 70, true, true, "B♭4" },
        { "de", 71, false, false, "H" },
        { "en", 71, false, false, "B" },
        { "es", 71, false, false, "Si" },
        { "fr", 71, false, false, "Si" },
        { "de", 61, true, true, "D♭4" },
        { "de", 61, false, true, "C♯4" },
        { "es", 49, true, true, "Re♭3" },
        { "fr", 50, false, true, "Ré3" },
        { "fr", 63, true, false, "Mi♭" },
        { "de", 40, false, true, "E2" },
        { "en", 23, false, true, "B0" },
        { "es", 66, false, false, "Fa♯" },
        { "de", 0, false, true, "C-1" },
        { "en", -1, false, false, "B" },
    };

    for (const auto& c : cases)
    {
        i18n::setLanguage (c.language);
        EXPECT_EQ (noteName (c.note, c.flats, c.withOctave), utf8 (c.name)) << c.language << " " << c.note;
    }
}

TEST (Tunings, ColourOfTheDeviation)
{
    // The bands are: |cents| ≤ 3 is green, up to 15 is amber, and beyond that is red. The cases
    // 3.01 and 15.01 check each edge, and the negative cases check the other side.
    const juce::Colour green (0xff3ddc84), amber (0xffffcf3f), red (0xffff6a4a);
    const std::vector<std::pair<double, juce::Colour>> cases {
        { 0.0, green },
        { 3.0, green },
        { -3.0, green },
        { 3.01, amber },
        { -15.0, amber },
        { 15.01, red },
        { -80.0, red },
    };

    for (const auto& [cents, colour] : cases)
        EXPECT_EQ (tuneColour (cents), colour) << cents;
}
