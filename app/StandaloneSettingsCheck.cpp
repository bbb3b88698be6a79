#include "app/StandaloneSettingsCheck.h"

#include "app/StateFiles.h"
#include "services/SettingsFileCheck.h"
#include "services/UntrustedXml.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
/** The key under which the framework's standalone wrapper keeps the state, in base 64. */
const juce::String stateKey ("filterState");

/** Which bytes the framework's base-64 alphabet (MemoryBlock::toBase64Encoding) holds. */
const std::array<bool, 256> base64Alphabet = []
{
    std::array<bool, 256> table {};

    for (const auto* c = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"; *c != 0; ++c)
        table[(unsigned char) *c] = true;

    return table;
}();

bool startsWith (const unsigned char* bytes, std::size_t size, std::size_t at, const char* text) noexcept
{
    const auto length = std::strlen (text);
    return size - at >= length && std::memcmp (bytes + at, text, length) == 0;
}

/** Where the first `text` at or after `at` ends, or `size`. */
std::size_t pastNext (const unsigned char* bytes, std::size_t size, std::size_t at, const char* text) noexcept
{
    for (; at < size; ++at)
        if (startsWith (bytes, size, at, text))
            return at + std::strlen (text);

    return size;
}

/** The references times the bytes of every attribute value, added up, in bytes that the strict
    scan passed (what each reference cost the framework's parser before the build mended it);
    it stops counting past `limit`. */
std::size_t referenceWork (const unsigned char* bytes, std::size_t size, std::size_t limit) noexcept
{
    std::size_t work = 0;

    for (std::size_t i = 0; i < size && work <= limit;)
    {
        // Text, up to the next markup.
        if (bytes[i] != '<')
        {
            const auto* next = static_cast<const unsigned char*> (std::memchr (bytes + i, '<', size - i));
            i = next != nullptr ? (std::size_t) (next - bytes) : size;
        }
        else if (startsWith (bytes, size, i, "<!--"))
        {
            i = pastNext (bytes, size, i + 4, "-->");
        }
        else if (startsWith (bytes, size, i, "<?"))
        {
            i = pastNext (bytes, size, i + 2, "?>");
        }
        else if (startsWith (bytes, size, i, "<![CDATA["))
        {
            i = pastNext (bytes, size, i + 9, "]]>");
        }
        else
        {
            // A tag: its quoted values hold no '<' or '>'.
            for (++i; i < size && bytes[i] != '>';)
            {
                if (bytes[i] != '"' && bytes[i] != '\'')
                {
                    ++i;
                    continue;
                }

                const auto quote = bytes[i];
                const auto start = ++i;
                const auto* end = static_cast<const unsigned char*> (std::memchr (bytes + start, quote, size - start));
                i = end != nullptr ? (std::size_t) (end - bytes) : size;

                const auto references = (std::size_t) std::count (bytes + start, bytes + i, (unsigned char) '&');
                work += references * (i - start);
                ++i;
            }

            ++i;
        }
    }

    return work;
}

/** Whether the framework's parser would take `value` for a document: after blanks (as its
    parser skips them), a "<". */
bool startsLikeXml (const juce::String& value) noexcept
{
    return *value.getCharPointer().findEndOfWhitespace() == '<';
}

/** Whether `value` is the framework's base-64 form of at most `maxBytes` bytes: the count in
    decimal digits, ".", and exactly the characters of the alphabet that the count takes. The
    decoder allocates the count it reads before it looks at a character. */
bool isBase64State (const juce::String& value, std::size_t maxBytes) noexcept
{
    const auto* text = value.toRawUTF8();
    const auto length = value.getNumBytesAsUTF8();
    const auto* dot = static_cast<const char*> (std::memchr (text, '.', length));

    if (dot == nullptr || dot == text || dot - text > 10)
        return false;

    std::size_t count = 0;

    for (const auto* digit = text; digit < dot; ++digit)
    {
        if (*digit < '0' || *digit > '9')
            return false;

        count = count * 10 + (std::size_t) (*digit - '0');
    }

    if (count > maxBytes || length != StandaloneSettingsCheck::base64Length (count))
        return false;

    return std::all_of (dot + 1, text + length, [] (char c)
                        { return base64Alphabet[(unsigned char) c]; });
}
} // namespace

std::size_t StandaloneSettingsCheck::base64Length (std::size_t numBytes) noexcept
{
    const auto digits = (std::size_t) juce::String ((juce::uint64) numBytes).length();
    return digits + 1 + (numBytes * 8 + 5) / 6;
}

std::size_t StandaloneSettingsCheck::maxBytes() noexcept
{
    return base64Length ((std::size_t) StateFiles::maxStateFileBytes()) + otherValuesBytes;
}

juce::Result StandaloneSettingsCheck::checkFile (const void* data, std::size_t numBytes)
{
    if (auto verdict = SettingsFileCheck::check (data, numBytes, maxBytes()); verdict.failed())
        return verdict;

    if (referenceWork (static_cast<const unsigned char*> (data), numBytes, maxReferenceWork) > maxReferenceWork)
        return juce::Result::fail ("zu viele Verweise in einem Wert");

    return juce::Result::ok();
}

juce::Result StandaloneSettingsCheck::checkValues (const juce::StringPairArray& values)
{
    UntrustedXml::Limits limits;
    limits.maxBytes = maxXmlValueBytes;
    limits.maxDepth = 32;
    // The framework's writer spells every character outside printable ASCII as a reference,
    // also those that ill-formed text gave a string.
    limits.anyCodePointReference = true;

    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];

        if (startsLikeXml (value))
        {
            const auto* bytes = reinterpret_cast<const unsigned char*> (value.toRawUTF8());
            const auto size = value.getNumBytesAsUTF8();

            if (! UntrustedXml::isAcceptable (bytes, size, limits) || referenceWork (bytes, size, maxReferenceWork) > maxReferenceWork)
                return juce::Result::fail (key + ": nicht in der Form eines XML-Werts");
        }

        if (key == stateKey && value.isNotEmpty() && ! isBase64State (value, (std::size_t) StateFiles::maxStateFileBytes()))
            return juce::Result::fail (key + ": kein Zustand in Base 64");
    }

    return juce::Result::ok();
}
