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

TEST (StateValues, ATextFitsUpToTheLengthOfWhatItStandsFor)
{
    using StateValues::Text;
    const std::pair<Text, int> bounds[] = { { Text::path, 32767 }, { Text::tuning, 64 }, { Text::gearKey, 32 }, { Text::name, 1024 }, { Text::address, 8192 } };

    for (const auto& [kind, bound] : bounds)
    {
        SCOPED_TRACE (bound);
        EXPECT_EQ (StateValues::maxTextLength (kind), bound);

        // Counted in characters, whatever their bytes.
        for (const auto* character : { "A", "\x7f", "\"", "\xf4\x8f\xbf\xbf" }) // U+10FFFF last
        {
            const auto one = juce::String::fromUTF8 (character);
            EXPECT_TRUE (StateValues::fitsText (juce::String::repeatedString (one, bound), kind));
            EXPECT_FALSE (StateValues::fitsText (juce::String::repeatedString (one, bound + 1), kind));
        }

        EXPECT_TRUE (StateValues::fitsText ({}, kind));
    }

    // A surrogate is no character a document's reference may name: a state that spelled it
    // would be refused.
    const auto surrogate = juce::String::charToString ((juce::juce_wchar) 0xd800);
    ASSERT_EQ (surrogate.length(), 1);
    EXPECT_FALSE (StateValues::fitsText ("C:\\Amps\\" + surrogate + ".nam", Text::path));

    // Read from a document: absent and not fitting give the fallback.
    juce::ValueTree view ("View");
    view.setProperty ("t3kGear", "amp-cab", nullptr);
    view.setProperty ("tunerTuning", juce::String::repeatedString ("x", 65), nullptr);
    EXPECT_EQ (StateValues::readText (view, "t3kGear", Text::gearKey, "all"), "amp-cab");
    EXPECT_EQ (StateValues::readText (view, "tunerTuning", Text::tuning, "Drop D"), "Drop D");
    EXPECT_EQ (StateValues::readText (view, "preset", Text::path, "none"), "none");
}

TEST (StateValues, TheWriterSpellsNoCharacterLongerThanTheBound)
{
    // The framework's XML writer, asked directly: the longest spelling of one character is a
    // reference to a code point above U+FFFF.
    int longest = 0;

    for (const juce::juce_wchar c : { 0x01, 0x09, 0x0a, 0x22, 0x26, 0x3c, 0x7f, 0x80, 0x7ff, 0xffff, 0x10000, 0x10ffff })
    {
        juce::XmlElement element ("V");
        element.setAttribute ("t", juce::String::repeatedString (juce::String::charToString (c), 100));
        const auto spelled = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        const auto bytesPerCharacter = (int) (spelled.getNumBytesAsUTF8() - juce::String ("<V t=\"\"/>").getNumBytesAsUTF8()) / 100;
        longest = juce::jmax (longest, bytesPerCharacter);
    }

    EXPECT_EQ (longest, StateValues::maxBytesPerWrittenCharacter);
}
