#include "services/NameOrder.h"

#include <cstring>

namespace
{
// The key is a row of 24-bit units, written as three bytes each, so that comparing keys
// bytewise compares the units in turn. The ranges keep the classes apart.
constexpr juce::uint32 spaceUnit = 0x000001;  // a run of white space
constexpr juce::uint32 otherBase = 0x000002;  // + the code point of punctuation and the like
constexpr juce::uint32 numberBase = 0x200000; // a run of digits: the base, its length, its digits
constexpr juce::uint32 letterBase = 0x300000; // + the upper-case code point of a letter

void appendUnit (std::string& key, juce::uint32 unit)
{
    key.push_back ((char) ((unit >> 16) & 0xff));
    key.push_back ((char) ((unit >> 8) & 0xff));
    key.push_back ((char) (unit & 0xff));
}

bool isAsciiDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string listingSortKey (const juce::String& name)
{
    std::string key;
    key.reserve ((size_t) name.length() * 3 + 6);

    auto text = name.getCharPointer();

    while (! text.isEmpty())
    {
        const auto c = *text;

        if (isAsciiDigit (c))
        {
            // Leading zeros do not count: "007" and "7" share a key and fall back to the name.
            while (*text == '0')
                ++text;

            auto digits = text;
            juce::uint32 length = 0;

            while (isAsciiDigit (*digits))
            {
                ++digits;
                ++length;
            }

            appendUnit (key, numberBase);
            appendUnit (key, numberBase + juce::jmin (length, (juce::uint32) 0xffff));

            for (; text != digits; ++text)
                appendUnit (key, numberBase + (juce::uint32) (*text - '0'));

            continue;
        }

        if (juce::CharacterFunctions::isWhitespace (c))
        {
            appendUnit (key, spaceUnit);
            text = text.findEndOfWhitespace();
            continue;
        }

        if (juce::CharacterFunctions::isLetter (c))
            appendUnit (key, letterBase + (juce::uint32) juce::CharacterFunctions::toUpperCase (c));
        else
            appendUnit (key, otherBase + (juce::uint32) juce::jmin ((juce::uint32) c, (juce::uint32) 0x10ffff));

        ++text;
    }

    return key;
}

bool listsBefore (const std::string& keyA, const juce::String& nameA, const std::string& keyB, const juce::String& nameB) noexcept
{
    if (const int order = keyA.compare (keyB); order != 0)
        return order < 0;

    // UTF-8 keeps the order of code points bytewise.
    return std::strcmp (nameA.toRawUTF8(), nameB.toRawUTF8()) < 0;
}
