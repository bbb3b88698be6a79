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

// The decimal integer at the start of a text, as the framework reads it (leading white
// space, an optional minus), but saturating instead of wrapping on long digit runs.
int leadingInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    juce::int64 magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = juce::jmin<juce::int64> (magnitude * 10 + (c - '0'), (juce::int64) intMax + 1);

    return clampInt64 (negative ? -magnitude : magnitude);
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
        return leadingInteger (value.toString());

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
