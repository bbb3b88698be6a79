#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The one rule by which every number in a state or preset document is read: an absent value
    gives the reader's default, a value that is not a finite number gives the default too, and
    every other value is limited to the range that its control offers. So a damaged or hostile
    document can load less than it names, but never a value the controls could not set.

    Texts that a state carries on into the next one (paths, names, addresses) follow the same
    rule: one that cannot be what it stands for, longer than any such text or holding what no
    text of the program holds, reads as the default, and the writers keep to the same bounds.
    So whatever a document holds, the next state stays as small as one the program made itself,
    and reads back whole. Any thread; pure. */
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

/** What a text of a document stands for, which bounds its length in characters. */
enum class Text
{
    path,    ///< a file or folder: at most maxPathLength
    tuning,  ///< the name of a tuning of the tuner: at most 64
    gearKey, ///< a gear key of the TONE3000 catalogue ("amp-cab"): at most 32
    name,    ///< a title, creator or licence of the TONE3000 catalogue: at most 1024
    address  ///< a web address of the TONE3000 catalogue: at most 8192
};

/** The longest path Windows opens, in UTF-16 units; no platform's path has more characters. */
inline constexpr int maxPathLength = 32767;

/** The most characters a text of `kind` has. */
[[nodiscard]] constexpr int maxTextLength (Text kind) noexcept
{
    switch (kind)
    {
        case Text::path:    return maxPathLength;
        case Text::tuning:  return 64;
        case Text::gearKey: return 32;
        case Text::name:    return 1024;
        case Text::address: return 8192;
    }

    return 0;
}

/** The most bytes the framework's XML writer spells one character of a text with: a reference
    to a code point above U+FFFF ("&#1114111;"). */
inline constexpr int maxBytesPerWrittenCharacter = 10;

/** True when `text` can be a text of `kind`: at most maxTextLength() characters, each a
    Unicode scalar value (no surrogate, nothing above U+10FFFF), which a document's character
    references may name. Reads no further than one character past the bound. */
[[nodiscard]] bool fitsText (const juce::String& text, Text kind) noexcept;

/** `text` when it fits `kind`, else `fallback`. */
[[nodiscard]] juce::String boundedText (const juce::String& text, Text kind, const juce::String& fallback = {});

/** The attribute `name` of `element` as a text of `kind`; absent, or not fitting, gives
    `fallback`. */
[[nodiscard]] juce::String readText (const juce::ValueTree& element, const juce::Identifier& name, Text kind, const juce::String& fallback = {});

/** A byte count such as a file size: 0 when absent, not a number or negative, else at most
    2^53 (every count a double holds exactly). */
[[nodiscard]] juce::int64 readByteCount (const juce::ValueTree& element, const juce::Identifier& name);
} // namespace StateValues
