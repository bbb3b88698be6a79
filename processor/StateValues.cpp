/*
 * Reads document attributes so that every value lands within a control's range or falls back.
 * Numbers go through readNumber() and finiteWithin(), and whole numbers and byte counts take the
 * same double path. Texts are checked by fitsText() before boundedText() or readText() return them
 * or the fallback.
 */
#include "processor/StateValues.h"

#include <cmath>

namespace StateValues
{
double finiteWithin (double value, double fallback, Range range) noexcept
{
    // The fallback is clamped as well: a NaN value with fallback 50 and range 0..1 gives 1.
    const auto limited = [range] (double v)
    { return v < range.minimum ? range.minimum : (v > range.maximum ? range.maximum : v); };

    return std::isfinite (value) ? limited (value) : limited (fallback);
}

double readNumber (const juce::var& value, double fallback, Range range)
{
    // An absent attribute reads as a void var and gives the limited fallback.
    if (value.isVoid() || value.isUndefined())
        return finiteWithin (fallback, fallback, range);

    return finiteWithin ((double) value, fallback, range);
}

float readFloat (const juce::ValueTree& element, const juce::Identifier& name, double fallback, Range range)
{
    return (float) readNumber (element.getProperty (name), fallback, range);
}

// Clamped before the cast, so the result fits an int; cutting toward zero turns 3.9 into 3 and
// -2.7 into -2.
int readInt (const juce::ValueTree& element, const juce::Identifier& name, int fallback, int minimum, int maximum)
{
    // Through a double: the framework's integer reading wraps numbers beyond 32 bits.
    return (int) std::trunc (readNumber (element.getProperty (name), fallback, { (double) minimum, (double) maximum }));
}

bool fitsText (const juce::String& text, Text kind) noexcept
{
    const auto limit = maxTextLength (kind);
    int length = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++length)
    {
        const auto c = (juce::uint32) p.getAndAdvance();

        // Checked before counting the character, so a text of exactly `limit` characters passes,
        // and the loop stops at the first character past it.
        if (length == limit || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
    }

    return true;
}

juce::String boundedText (const juce::String& text, Text kind, const juce::String& fallback)
{
    return fitsText (text, kind) ? text : fallback;
}

juce::String readText (const juce::ValueTree& element, const juce::Identifier& name, Text kind, const juce::String& fallback)
{
    const auto* value = element.getPropertyPointer (name);
    return value != nullptr ? boundedText (value->toString(), kind, fallback) : fallback;
}

juce::int64 readByteCount (const juce::ValueTree& element, const juce::Identifier& name)
{
    constexpr double largest = 9007199254740992.0; // 2^53
    // Negative or non-finite values give 0.
    return (juce::int64) readNumber (element.getProperty (name), 0.0, { 0.0, largest });
}
} // namespace StateValues
