/*
 * Builds the tuner's fixed table of tunings from compact note strings, turns note tokens into MIDI
 * numbers, names MIDI notes in the interface language and picks a colour for a deviation in cents.
 * makeTunings runs once, on the first call to tunings(), and calls makeTuning for each entry,
 * which hands every token to parseNote. noteName chooses one of the eight name rows from
 * i18n::currentLanguage() and the tuning's flats flag.
 */
#include "editor/Tunings.h"

#include "services/Translation.h"

#include <array>
#include <cmath>

namespace
{
// Splits the note string on spaces and parses each token in order, lowest string first. The note
// letters are upper case, so a lower-case 'b' can only be a flat sign. One flat token is enough to
// set flats for the whole tuning: "Eb2 Ab2 …" gives notes 39, 44, … with flats true.
Tuning makeTuning (const char* group, const char* nameUtf8, const char* noteString)
{
    Tuning tuning;
    tuning.group = juce::String::fromUTF8 (group);
    tuning.name = juce::String::fromUTF8 (nameUtf8);

    for (const auto& token : juce::StringArray::fromTokens (noteString, " ", {}))
    {
        // Skipping empty tokens keeps the chromatic entry's "" free of notes and stops doubled
        // spaces from adding a note.
        if (token.isEmpty())
            continue;

        tuning.notes.push_back (parseNote (token));
        tuning.flats = tuning.flats || token.containsChar ('b');
    }

    return tuning;
}

std::vector<Tuning> makeTunings()
{
    // The order here is the order of the table. Each name is the German text that the processor's
    // view keeps as the chosen tuning.
    return {
        makeTuning ("Chromatisch", "Chromatisch", ""),
        makeTuning ("Gitarre 6", "Standard (E)", "E2 A2 D3 G3 B3 E4"),
        makeTuning ("Gitarre 6", "E♭-Standard (½ Ton tiefer)", "Eb2 Ab2 Db3 Gb3 Bb3 Eb4"),
        makeTuning ("Gitarre 6", "D-Standard (1 Ton tiefer)", "D2 G2 C3 F3 A3 D4"),
        makeTuning ("Gitarre 6", "C♯-Standard (1½ Töne tiefer)", "Db2 Gb2 B2 E3 Ab3 Db4"),
        makeTuning ("Gitarre 6", "C-Standard (2 Töne tiefer)", "C2 F2 Bb2 Eb3 G3 C4"),
        makeTuning ("Gitarre 6", "H-Standard / Bariton", "B1 E2 A2 D3 F#3 B3"),
        makeTuning ("Gitarre 6", "Drop D", "D2 A2 D3 G3 B3 E4"),
        makeTuning ("Gitarre 6", "Drop C♯", "Db2 Ab2 Db3 Gb3 Bb3 Eb4"),
        makeTuning ("Gitarre 6", "Drop C", "C2 G2 C3 F3 A3 D4"),
        makeTuning ("Gitarre 6", "Drop H", "B1 F#2 B2 E3 G#3 C#4"),
        makeTuning ("Gitarre 6", "Drop A", "A1 E2 A2 D3 F#3 B3"),
        makeTuning ("Gitarre 6", "Double Drop D", "D2 A2 D3 G3 B3 D4"),
        makeTuning ("Gitarre 6", "DADGAD", "D2 A2 D3 G3 A3 D4"),
        makeTuning ("Gitarre 6", "Open D", "D2 A2 D3 F#3 A3 D4"),
        makeTuning ("Gitarre 6", "Open G", "D2 G2 D3 G3 B3 D4"),
        makeTuning ("Gitarre 6", "Open E", "E2 B2 E3 G#3 B3 E4"),
        makeTuning ("Gitarre 6", "Open A", "E2 A2 E3 A3 C#4 E4"),
        makeTuning ("Gitarre 6", "Open C", "C2 G2 C3 G3 C4 E4"),
        makeTuning ("Gitarre 7", "7 Saiten: Standard (H)", "B1 E2 A2 D3 G3 B3 E4"),
        makeTuning ("Gitarre 7", "7 Saiten: A-Standard", "A1 D2 G2 C3 F3 A3 D4"),
        makeTuning ("Gitarre 7", "7 Saiten: Drop A", "A1 E2 A2 D3 G3 B3 E4"),
        makeTuning ("Gitarre 8", "8 Saiten: Standard (F♯)", "F#1 B1 E2 A2 D3 G3 B3 E4"),
        makeTuning ("Gitarre 8", "8 Saiten: Drop E", "E1 B1 E2 A2 D3 G3 B3 E4"),
        makeTuning ("Bass", "Bass 4: Standard (E)", "E1 A1 D2 G2"),
        makeTuning ("Bass", "Bass 4: Drop D", "D1 A1 D2 G2"),
        makeTuning ("Bass", "Bass 5: Standard (H)", "B0 E1 A1 D2 G2"),
    };
}

using NameRow = std::array<const char*, 12>;

// Per language (German, English, Spanish, French) the names with sharps, then with flats.
constexpr std::array<NameRow, 8> noteNameRows { {
    { "C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "H" },
    { "C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B", "H" },
    { "C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B" },
    { "C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "B" },
    { "Do", "Do♯", "Re", "Re♯", "Mi", "Fa", "Fa♯", "Sol", "Sol♯", "La", "La♯", "Si" },
    { "Do", "Re♭", "Re", "Mi♭", "Mi", "Fa", "Sol♭", "Sol", "La♭", "La", "Si♭", "Si" },
    { "Do", "Do♯", "Ré", "Ré♯", "Mi", "Fa", "Fa♯", "Sol", "Sol♯", "La", "La♯", "Si" },
    { "Do", "Ré♭", "Ré", "Mi♭", "Mi", "Fa", "Sol♭", "Sol", "La♭", "La", "Si♭", "Si" },
} };
} // namespace

const std::vector<Tuning>& tunings()
{
    // A function-local static: built once, safe under concurrent first calls.
    static const std::vector<Tuning> table = makeTunings();
    return table;
}

// The letter sets the pitch class. A following "#" or "b" moves it by one semitone and moves the
// start of the octave text from index 1 to index 2.
int parseNote (const juce::String& token)
{
    int pitchClass = -1;

    switch (token[0])
    {
        case 'C':
            pitchClass = 0;
            break;
        case 'D':
            pitchClass = 2;
            break;
        case 'E':
            pitchClass = 4;
            break;
        case 'F':
            pitchClass = 5;
            break;
        case 'G':
            pitchClass = 7;
            break;
        case 'A':
            pitchClass = 9;
            break;
        case 'B':
            pitchClass = 11;
            break;
        default:
            break;
    }

    int rest = 1;

    if (token[1] == '#')
    {
        ++pitchClass;
        ++rest;
    }
    else if (token[1] == 'b')
    {
        --pitchClass;
        ++rest;
    }

    const auto octaveText = token.substring (rest);
    // An empty or non-numeric remainder counts as octave 0. A leading minus is accepted, so "C-1"
    // gives 0 - 12 + 12 = 0.
    const auto octave = octaveText.containsOnly ("-0123456789") ? octaveText.getIntValue() : 0;
    // The added 12 makes octave -1 start at MIDI 0. For example, "Db2" gives 2 - 1 = 1, then 1 +
    // 24 + 12 = 37.
    return pitchClass + 12 * octave + 12;
}

juce::String noteName (int midiNote, bool flats, bool withOctave)
{
    // Adding 12 before the second modulo keeps negative notes in 0..11, so -1 gives 11 rather than
    // -1.
    const auto pitchClass = ((midiNote % 12) + 12) % 12;
    auto language = i18n::currentLanguage();

    // A language outside the four tables falls back to German names with sharps, whatever was
    // asked.
    if (language < 0 || language > 3)
    {
        language = 0;
        flats = false;
    }

    // Each language has two rows, sharps first. German flats are row 1, so note 37 becomes "D♭",
    // plus the octave 37 / 12 - 1 = 2, giving "D♭2".
    const auto& row = noteNameRows[(size_t) (language * 2 + (flats ? 1 : 0))];
    auto name = juce::String::fromUTF8 (row[(size_t) pitchClass]);

    if (withOctave)
        name << juce::String (midiNote / 12 - 1);

    return name;
}

// Both bounds are inclusive: exactly 3.0 gets the first colour and exactly 15.0 the second. A NaN
// fails both comparisons and gets the last colour.
juce::Colour tuneColour (double cents) noexcept
{
    const auto c = std::abs (cents);

    if (c <= 3.0)
        return juce::Colour (0xff3ddc84);

    if (c <= 15.0)
        return juce::Colour (0xffffcf3f);

    return juce::Colour (0xffff6a4a);
}
