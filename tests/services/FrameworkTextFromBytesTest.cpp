// The framework's String made from bytes that are not well-formed UTF-8, and a HOME (or
// TMPDIR) of such bytes. The program compiles a mended copy of the framework's core module
// (cmake/KragmoorJuceCore.cmake): the unmended String measured such bytes by their decoded
// characters, copied them as they were and wrote past its buffer; File::getSpecialLocation
// made a String of HOME unchecked. Run these in the AddressSanitizer build as well.

#include "services/PlatformFolders.h"
#include "support/RawFileName.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace
{
const std::string replacement = "\xef\xbf\xbd"; // U+FFFD in UTF-8

/** The bytes a String holds, up to its terminating null. */
std::string bytesOf (const juce::String& text)
{
    return text.toStdString();
}

struct BytesCase
{
    const char* what;
    std::string given;
    std::string expected; // each byte outside a complete shortest-form sequence as U+FFFD
    int characters;
};

std::string times (const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

const BytesCase bytesCases[] = {
    { "overlong NUL and 200 letters", kgmtest::nameThatIsNotUtf8 (""), times (replacement, 2) + std::string (200, 'a'), 202 },
    { "overlong letter", "\xc1\xb7 Crunch", times (replacement, 2) + " Crunch", 9 },
    { "stray continuation byte", "x\x80y", "x" + replacement + "y", 3 },
    { "sequence cut off at the end", "ab\xe2\x82", "ab" + times (replacement, 2), 4 },
    { "lead byte alone at the end", "ab\xf0", "ab" + replacement, 3 },
    { "lead byte before a letter", "\xc3"
                                   "A",
      replacement + "A",
      2 },
    { "overlong three-byte form", "\xe0\x9f\xbf.", times (replacement, 3) + ".", 4 },
    { "five-byte form", "\xf8\x88\x80\x80\x80", times (replacement, 5), 5 },
    // What the framework's own encoder writes for any code point is kept: a lone surrogate
    // (from UTF-16, say) and code points above U+10FFFF.
    { "surrogate", "\xed\xa0\x80!", "\xed\xa0\x80!", 2 },
    { "above U+10FFFF", "\xf4\x90\x80\x80", "\xf4\x90\x80\x80", 1 },
    { "well-formed", "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x80\x93 \xf0\x9f\x8e\xb8", "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x80\x93 \xf0\x9f\x8e\xb8", 9 },
};

/** Every way a String takes UTF-8 bytes in. */
struct Way
{
    const char* what;
    juce::String (*make) (const std::string& bytes);
};

const Way ways[] = {
    { "CharPointer_UTF8", [] (const std::string& b)
      { return juce::String (juce::CharPointer_UTF8 (b.c_str())); } },
    { "fromUTF8 to the null", [] (const std::string& b)
      { return juce::String::fromUTF8 (b.c_str()); } },
    { "fromUTF8 with a size", [] (const std::string& b)
      { return juce::String::fromUTF8 (b.data(), (int) b.size()); } },
    { "start and end", [] (const std::string& b)
      { return juce::String (juce::CharPointer_UTF8 (b.data()), juce::CharPointer_UTF8 (b.data() + b.size())); } },
    { "std::string", [] (const std::string& b)
      { return juce::String (b); } },
    { "StringRef", [] (const std::string& b)
      { return juce::String (juce::StringRef (b.c_str())); } },
    { "appended with +=", [] (const std::string& b)
      {
          juce::String text ("x");
          text += b.c_str();
          return text.substring (1);
      } },
    { "character limit beyond the text", [] (const std::string& b)
      { return juce::String (juce::CharPointer_UTF8 (b.c_str()), 10000); } },
};
} // namespace

TEST (FrameworkTextFromBytes, EveryByteOutsideAWellFormedSequenceStandsAsAReplacementCharacter)
{
    for (const auto& c : bytesCases)
    {
        for (const auto& way : ways)
        {
            SCOPED_TRACE (std::string (c.what) + ", " + way.what);
            const auto text = way.make (c.given);

            EXPECT_EQ (bytesOf (text), c.expected);
            EXPECT_EQ (text.length(), c.characters);
            EXPECT_EQ (text.getNumBytesAsUTF8(), c.expected.size());

            // What is made of it stays whole: walking, cutting and joining.
            const auto expected = juce::String::fromUTF8 (c.expected.data(), (int) c.expected.size());
            EXPECT_EQ (text.substring (1) + text.substring (0, 1), expected.substring (1) + expected.substring (0, 1));
            EXPECT_EQ (text.toUpperCase(), expected.toUpperCase());
        }
    }
}

TEST (FrameworkTextFromBytes, ACharacterLimitCountsEachReplacedByteAsOneCharacter)
{
    const auto odd = kgmtest::nameThatIsNotUtf8 ("");
    EXPECT_EQ (bytesOf (juce::String (juce::CharPointer_UTF8 (odd.c_str()), 3)), times (replacement, 2) + "a");
    EXPECT_EQ (bytesOf (juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f\x65"), 3)), "Gr\xc3\xbc");
    EXPECT_TRUE (juce::String (juce::CharPointer_UTF8 (odd.c_str()), 0).isEmpty());
}

TEST (FrameworkTextFromBytes, AHomeThatIsNotUtf8CountsAsUnset)
{
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const juce::File accountHome (juce::String::fromUTF8 (account->pw_dir));

    const auto odd = kgmtest::nameThatIsNotUtf8 ("");
    const kgmtest::ScopedVariable home ("HOME", odd.c_str());
    const kgmtest::ScopedVariable temporary ("TMPDIR", ("/tmp/" + odd).c_str());

    // The framework: as without HOME, the account's home; /tmp as without TMPDIR.
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), accountHome);
    EXPECT_EQ (juce::File ("~/x.nam"), accountHome.getChildFile ("x.nam"));
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), juce::File ("/tmp"));

    // The program's own folders ask the framework for the home in the same case.
    EXPECT_EQ (PlatformFolders::profile(), accountHome);
    {
        const kgmtest::ScopedVariable noDocuments ("XDG_DOCUMENTS_DIR", nullptr);
        const kgmtest::ScopedVariable config ("XDG_CONFIG_HOME", "/nonexistent-kragmoor-config");
        EXPECT_EQ (PlatformFolders::documents(), accountHome.getChildFile ("Documents"));
    }
}

TEST (FrameworkTextFromBytes, AWellFormedHomeIsTakenAsItIs)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f\x65 home"));
    const kgmtest::ScopedVariable home ("HOME", folder.getFullPathName().toRawUTF8());

    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), folder);
    EXPECT_EQ (PlatformFolders::profile(), folder);
}
