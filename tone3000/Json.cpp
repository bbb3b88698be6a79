#include "tone3000/Json.h"

#include <cmath>
#include <limits>

namespace t3k
{
namespace
{
constexpr auto intMin = std::numeric_limits<int>::min();
constexpr auto intMax = std::numeric_limits<int>::max();

juce::var lookUp (const juce::var& object, const char* key)
{
    if (auto* dynamicObject = object.getDynamicObject(); dynamicObject != nullptr && key != nullptr)
        if (dynamicObject->hasProperty (key))
            return dynamicObject->getProperty (key);

    return {};
}

juce::String textOf (const juce::var& value)
{
    // An object's or array's framework text is a pointer or "[Array]": no text of the service.
    if (value.isVoid() || value.isUndefined() || value.isObject() || value.isArray() || value.isBinaryData() || value.isMethod())
        return {};

    return value.toString();
}

constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();

int clampInt64 (juce::int64 value) noexcept
{
    return (int) juce::jlimit<juce::int64> (intMin, intMax, value);
}

// Casting a double outside int's range to int is undefined, so clamp first.
int clampDouble (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    if (value <= (double) intMin)
        return intMin;

    if (value >= (double) intMax)
        return intMax;

    return (int) value;
}

// The same for a 64-bit integer: 2^63 and beyond are not representable, so compare first.
juce::int64 clampDoubleToInt64 (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    if (value <= -9223372036854775808.0)
        return int64Min;

    if (value >= 9223372036854775808.0)
        return int64Max;

    return (juce::int64) value;
}

// The decimal integer at the start of a text, as the framework reads it (leading white
// space, an optional minus), but saturating instead of wrapping on long digit runs.
juce::int64 leadingInteger64 (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    // Counting stops just past the largest magnitude a 64-bit integer holds (2^63).
    constexpr auto beyond = (juce::uint64) int64Max + 2;
    juce::uint64 magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9' && magnitude < beyond; c = *++p)
        magnitude = magnitude > (beyond - 9) / 10 ? beyond : magnitude * 10 + (juce::uint64) (c - '0');

    if (negative)
        return magnitude > (juce::uint64) int64Max ? int64Min : -(juce::int64) magnitude;

    return magnitude > (juce::uint64) int64Max ? int64Max : (juce::int64) magnitude;
}
} // namespace

int clampedInt (const juce::var& value) noexcept
{
    if (value.isInt())
        return (int) value;

    if (value.isInt64())
        return clampInt64 ((juce::int64) value);

    if (value.isDouble())
        return clampDouble ((double) value);

    if (value.isBool())
        return (bool) value ? 1 : 0;

    if (value.isString())
        return clampInt64 (leadingInteger64 (value.toString()));

    return 0;
}

juce::int64 clampedInt64 (const juce::var& value) noexcept
{
    if (value.isInt() || value.isInt64())
        return (juce::int64) value;

    if (value.isDouble())
        return clampDoubleToInt64 ((double) value);

    if (value.isBool())
        return (bool) value ? 1 : 0;

    if (value.isString())
        return leadingInteger64 (value.toString());

    return 0;
}

juce::String jsonString (const juce::var& object, const char* key)
{
    return textOf (lookUp (object, key));
}

int jsonInt (const juce::var& object, const char* key)
{
    return clampedInt (lookUp (object, key));
}

juce::StringArray jsonStringArray (const juce::var& object, const char* key, const char* itemKey)
{
    const auto value = lookUp (object, key);
    juce::StringArray result;

    if (auto* elements = value.getArray())
        for (auto& element : *elements)
            result.add (itemKey != nullptr ? jsonString (element, itemKey) : textOf (element));

    result.removeEmptyStrings (true);
    return result;
}
} // namespace t3k
