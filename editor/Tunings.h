#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One tuning of the tuner: its instrument group, its name and the notes of its strings. */
struct Tuning
{
    juce::String group;     ///< German instrument group ("Chromatisch", "Gitarre 6", …); show it through i18n::tr
    juce::String name;      ///< German display name, also the value kept in the processor's view (tunerTuning)
    std::vector<int> notes; ///< MIDI notes of the strings, lowest string first; empty for chromatic
    bool flats = false;     ///< note names of this tuning are written with flats
};

/** The 27 tunings of the tuner: "Chromatisch" first, then 6-, 7- and 8-string guitar and bass.
    Built on the first call (safe under concurrent first calls), read-only afterwards; the same
    object for the whole process. Any thread. */
[[nodiscard]] const std::vector<Tuning>& tunings();

/** The MIDI note of a token such as "E2", "F#1" or "Bb2": letter C D E F G A B, an optional
    "#" or "b", then the octave (0 when it is not a number); "A4" is 69. A letter outside
    C..B counts as pitch class -1. Any thread. */
[[nodiscard]] int parseNote (const juce::String& token);

/** The name of a MIDI note in the interface language (German, English, Spanish or French,
    with "♯" or "♭"), with the octave number appended when `withOctave` is set (E2, Re♭3).
    These names come from built-in tables, not from the translation table. Any thread. */
[[nodiscard]] juce::String noteName (int midiNote, bool flats, bool withOctave);

/** The colour of a deviation in cents: green within 3, amber within 15, red beyond. */
[[nodiscard]] juce::Colour tuneColour (double cents) noexcept;
