#include "services/SettingsFileCheck.h"

#include "services/UntrustedXml.h"

#include <cstring>

namespace
{
bool isBlank (unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWith (const unsigned char* bytes, std::size_t size, std::size_t at, const char* text) noexcept
{
    const auto length = std::strlen (text);
    return at <= size && size - at >= length && std::memcmp (bytes + at, text, length) == 0;
}

/** Where the text after `at` first holds `text`, or `size`. */
std::size_t find (const unsigned char* bytes, std::size_t size, std::size_t at, const char* text) noexcept
{
    for (; at < size; ++at)
        if (startsWith (bytes, size, at, text))
            return at;

    return size;
}

/** Whether the outermost element's start tag ends before `window`: the properties reader looks
    at that much on its own before it parses the whole file. Only the first `window` bytes are
    read; the full form is checked elsewhere. */
bool outerTagEndsWithin (const unsigned char* bytes, std::size_t size, std::size_t window) noexcept
{
    const auto end = std::min (size, window);

    for (std::size_t i = 0; i < end;)
    {
        if (bytes[i] != '<')
        {
            ++i;
        }
        else if (startsWith (bytes, end, i, "<?"))
        {
            i = find (bytes, end, i, "?>") + 2;
        }
        else if (startsWith (bytes, end, i, "<!--"))
        {
            i = find (bytes, end, i, "-->") + 3;
        }
        else
        {
            unsigned char quote = 0;

            for (++i; i < end; ++i)
            {
                if (quote != 0)
                    quote = bytes[i] == quote ? 0 : quote;
                else if (bytes[i] == '"' || bytes[i] == '\'')
                    quote = bytes[i];
                else if (bytes[i] == '>')
                    return true;
            }

            return false;
        }
    }

    return false;
}
/** Whether no element follows text (or a CDATA section) within the same element, in bytes the
    strict scan passed. The framework spells a value's element with its one-line writer, which
    writes an element that follows text as if indented and then writes the line end it does not
    have (a null pointer): the program would crash on reading such a value. The framework never
    stores one, as its writer fails on it the same way. References count as text. */
bool noElementFollowsText (const unsigned char* bytes, std::size_t size) noexcept
{
    bool afterText = false;

    for (std::size_t i = 0; i < size;)
    {
        if (startsWith (bytes, size, i, "<!--"))
        {
            i = find (bytes, size, i + 4, "-->") + 3;
        }
        else if (startsWith (bytes, size, i, "<?"))
        {
            i = find (bytes, size, i + 2, "?>") + 2;
        }
        else if (startsWith (bytes, size, i, "<![CDATA["))
        {
            afterText = true;
            i = find (bytes, size, i + 9, "]]>") + 3;
        }
        else if (bytes[i] == '<')
        {
            if (afterText && ! startsWith (bytes, size, i, "</"))
                return false;

            afterText = false;
            unsigned char quote = 0;

            for (++i; i < size && (quote != 0 || bytes[i] != '>'); ++i)
            {
                if (quote != 0)
                    quote = bytes[i] == quote ? 0 : quote;
                else if (bytes[i] == '"' || bytes[i] == '\'')
                    quote = bytes[i];
            }

            ++i;
        }
        else
        {
            afterText = afterText || ! isBlank (bytes[i]);
            ++i;
        }
    }

    return true;
}
} // namespace

juce::Result SettingsFileCheck::check (const void* data, std::size_t numBytes, std::size_t maxBytesAllowed)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (numBytes > maxBytesAllowed)
        return juce::Result::fail (juce::String::fromUTF8 ("zu groß"));

    if (numBytes > 0 && std::memchr (data, 0, numBytes) != nullptr)
        return juce::Result::fail (juce::String::fromUTF8 ("enthält ein Nullbyte"));

    // Neither of the reader's binary forms may be tried: the text starts with a tag.
    std::size_t i = startsWith (bytes, numBytes, 0, "\xef\xbb\xbf") ? 3 : 0;

    while (i < numBytes && isBlank (bytes[i]))
        ++i;

    if (i >= numBytes || bytes[i] != '<')
        return juce::Result::fail ("beginnt nicht mit <");

    if (! outerTagEndsWithin (bytes, numBytes, outerTagWindow))
        return juce::Result::fail (juce::String::fromUTF8 ("äußeres Element endet zu spät"));

    UntrustedXml::Limits limits;
    limits.maxBytes = maxBytesAllowed;
    limits.maxDepth = maxDepth;
    limits.maxElements = maxElements;
    limits.maxAttributes = maxAttributes;
    limits.maxTextElements = maxTextElements;
    limits.anyCodePointReference = true;

    if (! UntrustedXml::isAcceptable (data, numBytes, limits) || ! noElementFollowsText (bytes + i, numBytes - i))
        return juce::Result::fail ("nicht in der Form einer Einstellungsdatei");

    return juce::Result::ok();
}
