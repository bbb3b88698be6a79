/*
 * Builds the delay and reverb parameter schemas once, as statics that are never destroyed, and
 * serves their defaults, their display text and the delay's sync timing. Each schema is a vector
 * made of entry() calls, and an entry's position in it is its index among a block's ten values.
 * defaultFxValues() and formatFxValue() read what fxParams() returns. The fifteen labels of
 * syncDivisions() line up index by index with the beatsOfDivision table that syncBeats() and
 * syncedTimeMs() read.
 */
#include "engine/FxParams.h"

#include "engine/NeverDestroyed.h"
#include "services/Translation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kgm
{
namespace
{
// Note lengths in quarter-note beats, one per sync label at the same index. Index 0 ("frei") is 0,
// "1/16 ." is 1.5 × 1/4 = 3/8, and "1/8 T" is 2/3 × 1/2 = 1/3.
constexpr std::array<double, 15> beatsOfDivision { 0.0,
                                                   1.0 / 8.0,
                                                   1.0 / 6.0,
                                                   1.0 / 4.0,
                                                   3.0 / 8.0,
                                                   1.0 / 3.0,
                                                   1.0 / 2.0,
                                                   3.0 / 4.0,
                                                   2.0 / 3.0,
                                                   1.0,
                                                   3.0 / 2.0,
                                                   4.0 / 3.0,
                                                   2.0,
                                                   3.0,
                                                   4.0 };

FxParam entry (const char* key,
               const char* labelUtf8,
               float minimum,
               float maximum,
               float defaultValue,
               float skewMidPoint,
               FxUnit unit,
               juce::StringArray choices = {})
{
    // The labels hold letters such as ä, ö and ß, so the bytes are decoded explicitly as UTF-8.
    return { key, juce::String::fromUTF8 (labelUtf8), minimum, maximum, defaultValue, skewMidPoint, unit, std::move (choices) };
}

std::vector<FxParam> makeDelaySchema()
{
    // The sync range 0 .. 14 matches the fifteen sync labels. A skew midpoint of 0 means a linear
    // control, and feedback may reach 110 %.
    return { entry ("time", "Zeit", 10.0f, 2000.0f, 375.0f, 400.0f, FxUnit::milliseconds),
             entry ("sync", "Sync", 0.0f, 14.0f, 0.0f, 0.0f, FxUnit::choice, syncDivisions()),
             entry ("mode", "Modus", 0.0f, 2.0f, 1.0f, 0.0f, FxUnit::choice, { "Stereo", "Ping-Pong", "Mono" }),
             entry ("feedback", "Feedback", 0.0f, 1.1f, 0.35f, 0.0f, FxUnit::percent),
             entry ("lowCut", "Low Cut", 20.0f, 2000.0f, 120.0f, 200.0f, FxUnit::hertz),
             entry ("highCut", "High Cut", 1000.0f, 20000.0f, 6000.0f, 5000.0f, FxUnit::hertz),
             entry ("drive", "Sättigung", 0.0f, 24.0f, 0.0f, 0.0f, FxUnit::decibels),
             entry ("wow", "Leiern", 0.0f, 1.0f, 0.15f, 0.0f, FxUnit::percent),
             entry ("width", "Breite", 0.0f, 1.0f, 1.0f, 0.0f, FxUnit::percent),
             entry ("mix", "Mix", 0.0f, 1.0f, 0.3f, 0.0f, FxUnit::percent) };
}

std::vector<FxParam> makeReverbSchema()
{
    // Only nine entries, so the tenth of a block's values stays 0 in defaultFxValues().
    return { entry ("type", "Typ", 0.0f, 2.0f, 1.0f, 0.0f, FxUnit::choice, { "Raum", "Halle", "Platte" }),
             entry ("size", "Größe", 0.0f, 1.0f, 0.55f, 0.0f, FxUnit::percent),
             entry ("decay", "Nachhall", 0.2f, 20.0f, 2.0f, 2.5f, FxUnit::seconds),
             entry ("predelay", "Predelay", 0.0f, 250.0f, 10.0f, 50.0f, FxUnit::milliseconds),
             entry ("damping", "Dämpfung", 0.0f, 1.0f, 0.45f, 0.0f, FxUnit::percent),
             entry ("lowCut", "Low Cut", 20.0f, 1000.0f, 100.0f, 150.0f, FxUnit::hertz),
             entry ("highCut", "High Cut", 1000.0f, 20000.0f, 8000.0f, 6000.0f, FxUnit::hertz),
             entry ("width", "Breite", 0.0f, 1.0f, 1.0f, 0.0f, FxUnit::percent),
             entry ("mix", "Mix", 0.0f, 1.0f, 0.25f, 0.0f, FxUnit::percent) };
}

/** Converts a rounded value to an integer without undefined behaviour: NaN gives 0 and
    values beyond the 64-bit range are limited. */
std::int64_t toInteger (double rounded) noexcept
{
    // Below 2^63 (about 9.22e18), so either cast stays in range.
    constexpr double limit = 9.0e18;

    // A NaN fails this test and is not below 0, so it gives 0. Minus infinity gives -limit.
    if (! (rounded > -limit))
        return rounded < 0.0 ? (std::int64_t) -limit : 0;

    return rounded < limit ? (std::int64_t) rounded : (std::int64_t) limit;
}

/** A whole number, halves to even (the default floating-point rounding mode). */
juce::String wholeNumber (double value)
{
    // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    return juce::String ((juce::int64) toInteger (std::nearbyint (value)));
}

/** `value` with exactly `decimals` decimals, halves away from zero. Built from the rounded
    integer so that no printf rounding (halves to even on the binary value) gets in. */
juce::String fixedDecimals (double value, int decimals)
{
    // Example: -0.25 with one decimal gives scale 10, rounded -3, magnitude 3 and divisor 10. The
    // text is "-" + "0" + "." + "3", which is "-0.3".
    const auto scale = std::pow (10.0, decimals);
    const auto rounded = toInteger (std::round (value * scale));
    const auto magnitude = rounded < 0 ? -rounded : rounded;
    const auto divisor = (std::int64_t) scale;

    // The sign is written separately because the quotient alone would lose it whenever the
    // magnitude is below the divisor, as in the -0.3 case.
    auto text = juce::String (rounded < 0 ? "-" : "") + juce::String ((juce::int64) (magnitude / divisor));

    // Leading zeros are kept. For example, 1.05 with two decimals gives 105, which is "1" and then
    // "05".
    if (decimals > 0)
        text << "." << juce::String ((juce::int64) (magnitude % divisor)).paddedLeft ('0', decimals);

    return text;
}
} // namespace

const std::vector<FxParam>& fxParams (bool reverb)
{
    // Built once (thread-safe under concurrent first calls) and never destroyed: a host may
    // still write or read a state on one of its threads while the library's static objects
    // are torn down at exit.
    static const NeverDestroyed<std::vector<FxParam>> delay { makeDelaySchema };
    static const NeverDestroyed<std::vector<FxParam>> hall { makeReverbSchema };
    return reverb ? hall.get() : delay.get();
}

std::array<float, 10> defaultFxValues (bool reverb)
{
    std::array<float, 10> values {};
    const auto& schema = fxParams (reverb);

    // Bounded by both sizes, so a shorter schema leaves the remaining places at 0.
    for (size_t i = 0; i < schema.size() && i < values.size(); ++i)
        values[i] = schema[i].defaultValue;

    return values;
}

juce::String formatFxValue (const FxParam& entry, float value)
{
    const auto v = (double) value;

    switch (entry.unit)
    {
        case FxUnit::milliseconds:
            // For example, 10 gives "10.0 ms" and 375 gives "375 ms".
            return (v < 100.0 ? fixedDecimals (v, 1) : wholeNumber (v)) + " ms";

        case FxUnit::seconds:
            // For example, 2 gives "2.00 s" and 12.5 gives "12.5 s".
            return fixedDecimals (v, v < 10.0 ? 2 : 1) + " s";

        case FxUnit::hertz:
            // For example, 6000 gives "6.00 kHz", 12000 gives "12.0 kHz" and 120 gives "120 Hz".
            if (v >= 1000.0)
                return fixedDecimals (v / 1000.0, v < 10000.0 ? 2 : 1) + " kHz";
            return wholeNumber (v) + " Hz";

        case FxUnit::decibels:
            return fixedDecimals (v, 1) + " dB";

        case FxUnit::percent:
            // For example, 0.35 gives "35 %".
            return wholeNumber (v * 100.0) + " %";

        case FxUnit::choice:
        {
            if (entry.choices.isEmpty())
                return {};

            // Limit before converting, so that no value (NaN included) can index outside.
            const auto last = entry.choices.size() - 1;
            const auto rounded = std::nearbyint (v);
            // A NaN fails both comparisons and lands on 0. For example, 1.6 among three choices
            // rounds to index 2, and 7 is limited to index 2.
            const auto index = rounded >= (double) last ? last : (rounded >= 0.0 ? (int) rounded : 0);
            return fxChoiceText (entry.choices[index]);
        }

        default:
            return {};
    }
}

juce::String fxChoiceText (const juce::String& text)
{
    const auto first = text[0];
    // Digit-led texts such as "1/16 T" are note values and stay as written, while words such as
    // "frei" are translated.
    return first >= '0' && first <= '9' ? text : i18n::tr (text);
}

const juce::StringArray& syncDivisions()
{
    static const NeverDestroyed<juce::StringArray> labels { []
                                                            { return juce::StringArray { "frei", "1/32", "1/16 T", "1/16", "1/16 .", "1/8 T", "1/8", "1/8 .", "1/4 T", "1/4", "1/4 .", "1/2 T", "1/2", "1/2 .", "1/1" }; } };
    return labels.get();
}

double syncBeats (int index) noexcept
{
    if (index < 0)
        return 0.0;

    const auto last = (int) beatsOfDivision.size() - 1;
    // Indices above 14 are limited to the whole note.
    return beatsOfDivision[(size_t) (index > last ? last : index)];
}

double syncedTimeMs (int index, float freeMs, double bpm) noexcept
{
    // Example: index 9 (one beat) at 120 bpm gives 60000 / 120 = 500 ms. Tempos below 20 bpm count
    // as 20, which caps the time at 4 × 3000 = 12000 ms.
    if (index > 0)
        return syncBeats (index) * 60000.0 / std::max (bpm, 20.0);

    return (double) freeMs;
}
} // namespace kgm
