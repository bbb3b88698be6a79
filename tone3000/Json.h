#pragma once

#include <juce_core/juce_core.h>

/** Readers of the service's JSON values.

    Every value taken from a catalogue answer passes through one of these, so a missing key, a
    JSON null or a value of an unexpected kind yields the field's default instead of failing the
    read. None keeps state; any thread.
*/
namespace t3k
{
/** The text of `object[key]`: empty when `object` is not an object, the key is absent or null,
    or the value is an object or an array; a number as its decimal text, a boolean as 1 or 0. */
[[nodiscard]] juce::String jsonString (const juce::var& object, const char* key);

/** The whole number of `object[key]`: a fractional number truncated toward zero, true 1 and
    false 0, a text read as the decimal integer at its start (0 when there is none), anything
    else 0. Values beyond the 32-bit range are clamped to it before any conversion, so a JSON
    1e12 or a text of twenty digits gives 2147483647. */
[[nodiscard]] int jsonInt (const juce::var& object, const char* key);

/** The entries of the array `object[key]`: each element's text (or, with an `itemKey`, the
    text of that key of each element), leaving out empty and blank entries; empty when the
    value is not an array. Pass nullptr for no item key. */
[[nodiscard]] juce::StringArray jsonStringArray (const juce::var& object, const char* key, const char* itemKey);

/** A variant turned into a 32-bit integer as jsonInt() does, for values that are not looked up
    by key (the root of an answer, say). */
[[nodiscard]] int clampedInt (const juce::var& value) noexcept;

/** A variant turned into a 64-bit integer the same way, clamped to the 64-bit range (a
    fractional number truncated toward zero, NaN 0). */
[[nodiscard]] juce::int64 clampedInt64 (const juce::var& value) noexcept;
} // namespace t3k
