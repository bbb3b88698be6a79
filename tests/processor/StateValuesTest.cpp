#include "processor/StateValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct NumberCase
{
    const char* name;
    juce::var stored; // void: the attribute is absent
    double expected;  // with fallback 3 and range -24 .. 24
};

const NumberCase numberCases[] = {
    { "absent", juce::var(), 3.0 },
    { "in range", "-6.5", -6.5 },
    { "lowest", "-24", -24.0 },
    { "above", "100", 24.0 },
    { "far below", "-1e308", -24.0 },
    { "beyond double", "1e999", 3.0 }, // reads as infinity
    { "not a number", "nan", 3.0 },
    { "infinity", "inf", 3.0 },
    { "minus infinity", "-inf", 3.0 },
    { "text", "loud", 0.0 }, // the framework reads text without digits as 0
    { "typed double", 12.25, 12.25 },
    { "typed infinity", std::numeric_limits<double>::infinity(), 3.0 },
};
} // namespace

TEST (StateValues, NotFiniteGivesTheDefaultAndEverythingElseIsLimited)
{
    for (const auto& c : numberCases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (StateValues::readNumber (c.stored, 3.0, { -24.0, 24.0 }), c.expected);

        juce::ValueTree element ("Block");
        if (! c.stored.isVoid())
            element.setProperty ("level", c.stored, nullptr);

        EXPECT_EQ (StateValues::readFloat (element, "level", 3.0, { -24.0, 24.0 }), (float) c.expected);
        EXPECT_EQ (StateValues::readInt (element, "level", 3, -24, 24), (int) c.expected);
    }

    // A default outside the range is limited too.
    EXPECT_EQ (StateValues::finiteWithin (std::nan (""), 100.0, { 0.0, 1.0 }), 1.0);
    // Whole numbers beyond 32 bits neither wrap nor overflow.
    juce::ValueTree element ("Block");
    element.setProperty ("slot", "4294967299", nullptr);
    EXPECT_EQ (StateValues::readInt (element, "slot", -1, -1, 24), 24);
}

TEST (StateValues, ByteCountsAreNeverNegativeNorBeyondWhatADoubleHoldsExactly)
{
    const std::pair<const char*, juce::int64> cases[] = {
        { "123", 123 },
        { "-5", 0 },
        { "nan", 0 },
        { "1e400", 0 },
        { "99999999999999999999", (juce::int64) 1 << 53 },
    };

    for (const auto& [text, expected] : cases)
    {
        juce::ValueTree element ("Block");
        element.setProperty ("fileSize", text, nullptr);
        EXPECT_EQ (StateValues::readByteCount (element, "fileSize"), expected) << text;
    }

    EXPECT_EQ (StateValues::readByteCount (juce::ValueTree ("Block"), "fileSize"), 0);
}
