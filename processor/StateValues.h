#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The one rule by which every number in a state or preset document is read: an absent value
    gives the reader's default, a value that is not a finite number gives the default too, and
    every other value is limited to the range that its control offers. So a damaged or hostile
    document can load less than it names, but never a value the controls could not set. Any
    thread; pure. */
namespace StateValues
{
/** A closed range of values a control offers. */
struct Range
{
    double minimum;
    double maximum;
};

/** The ranges of the block controls: the level and input sliders of the block card, the
    equaliser level knob and the band controls of the equaliser panel. */
inline constexpr Range blockLevel { -36.0, 12.0 };
inline constexpr Range blockInput { -24.0, 24.0 };
inline constexpr Range blockQuality { 0.0, 1.0 };
inline constexpr Range eqLevel { -24.0, 24.0 };
inline constexpr Range bandFrequency { 20.0, 20000.0 };
inline constexpr Range bandGain { -24.0, 24.0 };
inline constexpr Range bandQ { 0.1, 10.0 };

/** `value` when finite, limited to `range`; `fallback` (itself limited) when it is not. */
[[nodiscard]] double finiteWithin (double value, double fallback, Range range) noexcept;

/** A number read from a document value (text from a document is read as the framework reads
    numbers); an empty or void value gives `fallback`. */
[[nodiscard]] double readNumber (const juce::var& value, double fallback, Range range);

/** The attribute `name` of `element` read with readNumber(); absent gives `fallback`. */
[[nodiscard]] float readFloat (const juce::ValueTree& element, const juce::Identifier& name, double fallback, Range range);

/** A whole number, read like readFloat() and then cut toward zero. */
[[nodiscard]] int readInt (const juce::ValueTree& element, const juce::Identifier& name, int fallback, int minimum, int maximum);
/** A byte count such as a file size: 0 when absent, not a number or negative, else at most
    2^53 (every count a double holds exactly). */
[[nodiscard]] juce::int64 readByteCount (const juce::ValueTree& element, const juce::Identifier& name);
} // namespace StateValues
