/*
 * Tests that OneLineXml::textWithin writes an element as exactly the framework's single-line,
 * header-less text, and that its byte bound is exact. elementCases builds named element factories,
 * and the parameterized suite runs each factory through two checks. The first compares the result
 * with the framework's toString output. The second probes the bound at that text's UTF-8 length
 * and at one byte less. A last test checks that an element whose text would far exceed the bound
 * is refused before anything is allocated.
 */
#include "services/OneLineXml.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Reads the byte strings below as UTF-8, so an escape pair such as \xc3\xb6 becomes one character.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** Every character from 1 to 127: the writer's kept characters, its named and numbered
    escapes, line ends and tabs, control characters and DEL. */
juce::String everyAsciiCharacter()
{
    juce::String text;

    // Starts at 1 because a JUCE string ends at character 0 and could not hold it; the loop adds
    // 127 characters.
    for (juce::juce_wchar c = 1; c < 128; ++c)
        text += juce::String::charToString (c);

    return text;
}

/** Code points that no valid UTF-8 holds beside valid ones of two, three and four bytes (JUCE
    strings made from ill-formed file names can carry them). */
juce::String oddCodePoints()
{
    // The final 0 ends the UTF-32 text that CharPointer_UTF32 reads; it is not part of the string.
    const juce::juce_wchar odd[] = { 'a', 0xe4, 0x20ac, 0x1d11e, 0xd800, 0xdfff, 0x10ffff, 0x1fffff, 0 };
    return juce::String (juce::CharPointer_UTF32 (odd));
}

struct ElementCase
{
    const char* name;
    std::function<std::unique_ptr<juce::XmlElement>()> make;
};

// GoogleTest calls this to print a failing parameter, so a failure shows the case's name rather
// than the struct's raw bytes.
void PrintTo (const ElementCase& c, std::ostream* out) { *out << c.name; }

std::unique_ptr<juce::XmlElement> parsed (const char* text)
{
    auto element = juce::parseXML (utf8 (text));
    // EXPECT rather than ASSERT because this function returns a value; on a parse failure it
    // returns null, and the test's ASSERT_NE on the made element then stops that case.
    EXPECT_NE (element, nullptr) << text;
    return element;
}

std::vector<ElementCase> elementCases()
{
    return {
        { "an empty element", [] { return std::make_unique<juce::XmlElement> ("DEVICESETUP"); } },
        { "every ASCII character in an attribute value", []
          {
              auto e = std::make_unique<juce::XmlElement> ("a");
              e->setAttribute ("v", everyAsciiCharacter());
              // An empty value adds an attribute that has nothing to escape.
              e->setAttribute ("empty", juce::String());
              return e;
          } },
        { "every ASCII character in text", []
          {
              auto e = std::make_unique<juce::XmlElement> ("a");
              e->addTextElement (everyAsciiCharacter());
              return e;
          } },
        { "characters outside ASCII and code points of ill-formed text", []
          {
              auto e = std::make_unique<juce::XmlElement> ("a");
              e->setAttribute ("v", oddCodePoints() + utf8 ("J\xc3\xb6rg \xe2\x80\x93 \xe2\x82\xac"));
              e->addTextElement (oddCodePoints());
              return e;
          } },
        { "runs of DEL, of control characters and of four-byte characters", []
          {
              auto e = std::make_unique<juce::XmlElement> ("a");
              e->setAttribute ("del", juce::String::repeatedString (juce::String::charToString (0x7f), 50));
              e->addTextElement (juce::String::repeatedString (juce::String::charToString (0x01) + juce::String::charToString (0x1f), 50));
              e->createNewChildElement ("b")->addTextElement (juce::String::repeatedString (utf8 ("\xf0\x9f\x98\x80"), 50));
              return e;
          } },
        { "a name outside ASCII", []
          {
              auto e = std::make_unique<juce::XmlElement> (utf8 ("Gr\xc3\xb6\xc3\x9f" "e"));
              e->setAttribute (utf8 ("\xc3\xa4"), "1");
              return e;
          } },
        { "text alone", [] { return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement ("x < y & \"z\"\r\n\tend")); } },
        { "elements, then text, nested", []
          { return parsed ("<A> <B a=\"1\" b='&apos;&#10;&#9;'><C/></B>x &amp; y<![CDATA[<&>]]></A>"); } },
        { "the audio setup as the framework stores it", []
          { return parsed ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\" audioInputDeviceName=\"\" "
                           "audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\"><MIDIINPUT name=\"Keys &#228;\"/></DEVICESETUP>"); } },
        { "128 attributes", []
          {
              auto e = std::make_unique<juce::XmlElement> ("a");

              for (int i = 0; i < 128; ++i)
                  e->setAttribute ("n" + juce::String (i), juce::String (i) + "\n");

              return e;
          } },
        { "nested 32 deep", []
          {
              auto root = std::make_unique<juce::XmlElement> ("level");
              auto* inner = root.get();

              for (int i = 1; i < 32; ++i)
                  inner = inner->createNewChildElement ("level");

              inner->addTextElement ("deepest");
              return root;
          } },
    };
}

// Empty on purpose; it only gives TEST_P its ElementCase parameter.
class OneLineXmlSpelling : public ::testing::TestWithParam<ElementCase>
{
};

// The text is the framework's one-line text of the element, byte for byte.
TEST_P (OneLineXmlSpelling, IsTheFrameworksOneLineText)
{
    const auto element = GetParam().make();
    ASSERT_NE (element, nullptr);
    const auto framework = element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    // The largest size_t works as no bound, so a missing result here can only mean the text could
    // not be made, not that it was too long.
    const auto ours = OneLineXml::textWithin (*element, std::numeric_limits<std::size_t>::max());
    ASSERT_TRUE (ours.has_value());
    EXPECT_EQ (*ours, framework);
    EXPECT_EQ (ours->getNumBytesAsUTF8(), framework.getNumBytesAsUTF8());
}

// The bound counts the text's bytes exactly: as long as it passes, a byte longer does not.
TEST_P (OneLineXmlSpelling, PassesABoundOfItsOwnLengthAndNoShorterOne)
{
    const auto element = GetParam().make();
    ASSERT_NE (element, nullptr);
    const auto length = element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8();

    EXPECT_TRUE (OneLineXml::textWithin (*element, length).has_value());
    // Every case makes at least one tag, so length is above zero and length - 1 cannot wrap
    // around.
    EXPECT_FALSE (OneLineXml::textWithin (*element, length - 1).has_value());
}

INSTANTIATE_TEST_SUITE_P (Elements, OneLineXmlSpelling, ::testing::ValuesIn (elementCases()), [] (const auto& testInfo)
                          {
                              // GoogleTest names may hold only letters, digits and underscores, so
                              // commas and other marks are dropped and spaces become underscores:
                              // "elements, then text, nested" becomes "elements_then_text_nested".
                              auto name = juce::String (testInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return name.replaceCharacter (' ', '_').toStdString(); });

// A text far beyond the bound is refused from the element alone: nothing is allocated for it.
// Here 4 million DEL characters, which the writer spells as 24 MB of "&#127;".
TEST (OneLineXml, ATextBeyondTheBoundIsRefusedWithoutBeingMade)
{
    // Skips the test in builds where allocations cannot be counted.
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();

    juce::XmlElement element ("DEVICESETUP");
    element.setAttribute ("deviceType", "ALSA");
    element.createNewChildElement ("MIDIINPUT")->addTextElement (juce::String::repeatedString (juce::String::charToString (0x7f), 4000000));

    // Made after the element is built, so the count covers only what textWithin allocates.
    const kgmtest::AllocationCounter allocations;
    // The bound is 1 MiB, while 4,000,000 characters at six bytes each come to 24,000,000 bytes.
    const auto text = OneLineXml::textWithin (element, 1u << 20);
    EXPECT_FALSE (text.has_value());
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
