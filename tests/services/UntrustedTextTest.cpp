/*
 * Checks isValidUtf8 and textFromUntrustedBytes against a table of byte strings, both given a
 * pointer and a length. A second test checks that neither reads past that length when the last
 * byte starts a sequence.
 */
#include "services/UntrustedText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One row of utf8Cases. bytes is a std::string so that it can hold a zero byte. wellFormed is what
// isValidUtf8 must answer, and cleaned is what textFromUntrustedBytes must return.
struct Utf8Case
{
    const char* name;
    std::string bytes;
    bool wellFormed;
    const char* cleaned; // the text with U+FFFD for what is ill-formed, as UTF-8
};

// Each byte of an ill-formed sequence becomes a replacement of its own: the two bytes of "overlong
// slash" give two, and the two bytes of "cut off at the end" give two. The zero byte passes
// isValidUtf8 yet is still replaced in the text. Its literal is split after the replacement
// because a hex escape would run on through the hex digit 'b'.
const Utf8Case utf8Cases[] = {
    { "empty", "", true, "" },
    { "ascii", "GET /callback", true, "GET /callback" },
    { "umlauts and dash", "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x80\x93 \xe2\x80\xa6", true, "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x80\x93 \xe2\x80\xa6" },
    { "four-byte sign", "\xf0\x9f\x8e\xb8", true, "\xf0\x9f\x8e\xb8" },
    { "largest code point", "\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf" },
    { "lead byte 0xf8", "\xf8GETT \xff", false, "\xef\xbf\xbdGETT \xef\xbf\xbd" },
    { "lone continuation", "a\x80z", false, "a\xef\xbf\xbdz" },
    { "overlong slash", "\xc0\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd" },
    { "overlong three bytes", "\xe0\x80\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
    { "surrogate", "\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
    { "above U+10FFFF", "\xf4\x90\x80\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
    { "cut off at the end", "<Kragmoor>\xe2\x80", false, "<Kragmoor>\xef\xbf\xbd\xef\xbf\xbd" },
    { "cut off by the next character", "\xe2\x80<", false, "\xef\xbf\xbd\xef\xbf\xbd<" },
    { "zero byte", std::string ("a\0b", 3), true, "a\xef\xbf\xbd"
                                                  "b" },
};
} // namespace

TEST (UntrustedTextTest, WellFormedSequencesPassAndEveryOtherByteBecomesAReplacementCharacter)
{
    for (const auto& c : utf8Cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed);
        EXPECT_EQ (textFromUntrustedBytes (c.bytes.data(), c.bytes.size()), juce::String::fromUTF8 (c.cleaned));
    }
}

TEST (UntrustedTextTest, NeverReadsPastTheGivenBytes)
{
    // A lead byte at the very end of an exactly sized heap block: AddressSanitizer reports any
    // read past it.
    for (const unsigned char lead : { 0xc3, 0xe2, 0xf0, 0xf8, 0xff })
    {
        auto bytes = std::make_unique<unsigned char[]> (3);
        bytes[0] = 'o';
        bytes[1] = 'k';
        bytes[2] = lead;

        EXPECT_FALSE (isValidUtf8 (bytes.get(), 3));
        EXPECT_EQ (textFromUntrustedBytes (bytes.get(), 3), juce::String::fromUTF8 ("ok\xef\xbf\xbd"));
    }
}
