#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace kgm
{
/** How a delay or reverb value is shown. */
enum class FxUnit : int
{
    milliseconds = 0,
    seconds = 1,
    hertz = 2,
    decibels = 3,
    percent = 4, ///< a value 0 .. 1 shown as 0 .. 100
    choice = 5   ///< the value is an index into `choices`
};

/** One entry of the delay or reverb schema: what one of a block's ten values means. */
struct FxParam
{
    juce::String key;   ///< identifier, also the suffix of the stored "fx_" attribute
    juce::String label; ///< German label; show it through i18n::tr
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float skewMidPoint = 0.0f; ///< value at the middle of a control's travel; 0 is linear
    FxUnit unit = FxUnit::percent;
    juce::StringArray choices; ///< unit choice: one text per whole value from 0 up
};

/** The delay schema (10 entries) or the reverb schema (9 entries). Built once per process on
    the first call, safe under concurrent first calls, read-only afterwards. Any thread but
    the audio thread (the first call allocates). */
[[nodiscard]] const std::vector<FxParam>& fxParams (bool reverb);

/** The ten default values of a schema in order; places beyond its entries are 0. */
[[nodiscard]] std::array<float, 10> defaultFxValues (bool reverb);

/** The display text of a value ("375 ms", "2.00 s", "6.00 kHz", "0.0 dB", "35 %", a choice).
    Whole numbers round half to even, fixed decimals half away from zero. Message thread;
    allocates. */
[[nodiscard]] juce::String formatFxValue (const FxParam& entry, float value);

/** The display form of a choice or sync label: a text that starts with a digit stays as it
    is, any other text is translated. */
[[nodiscard]] juce::String fxChoiceText (const juce::String& text);

/** The 15 sync labels of the delay, "frei" first; built once on first use. */
[[nodiscard]] const juce::StringArray& syncDivisions();

/** The note length of a sync division in beats (quarter notes): 0 below index 0 (free time),
    the table for 0 .. 14, the whole note beyond. Any thread, real-time safe. */
[[nodiscard]] double syncBeats (int index) noexcept;

/** The delay time in ms: the synced length at `bpm` (at least 20) for an index above 0, else
    `freeMs`. Any thread, real-time safe. */
[[nodiscard]] double syncedTimeMs (int index, float freeMs, double bpm) noexcept;
} // namespace kgm
