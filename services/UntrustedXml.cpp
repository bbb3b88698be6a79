#include "services/UntrustedXml.h"

#include "services/RegularFile.h"
#include "services/UntrustedText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
bool isSpace (unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart (unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isNameChar (unsigned char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

int hexDigit (unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

using Refusal = UntrustedXml::Refusal;

/** One pass over the bytes in the strict form that UntrustedXml describes. Each function
    advances `pos` past what it accepted and returns false on anything else; where a bound
    is passed it notes so first (refuse()), so that the refusal names the rule broken. */
class StrictScanner
{
public:
    /** More attributes on one element than a start tag may hold here are refused. */
    static constexpr std::size_t maxAttributeNamesCompared = 256;

    StrictScanner (const unsigned char* bytes, std::size_t size, const UntrustedXml::Limits& limitsToUse) noexcept
        : text (bytes)
        , end (size)
        , limits (limitsToUse)
    {
    }

    bool scanDocument() noexcept
    {
        if (! skipMiscellany())
            return false;

        if (! startsWith ("<") || ! scanElement())
            return false;

        return skipMiscellany() && pos == end;
    }

    /** The rule that made scanDocument() return false. */
    [[nodiscard]] Refusal refusalFound() const noexcept { return refusal; }

private:
    struct OpenElement
    {
        std::size_t nameStart = 0;
        std::size_t nameLength = 0;
    };

    bool startsWith (const char* prefix) const noexcept
    {
        const auto length = std::strlen (prefix);
        return end - pos >= length && std::memcmp (text + pos, prefix, length) == 0;
    }

    /** ASCII letters compared without regard to case. */
    bool startsWithIgnoringCase (const char* prefix, std::size_t length) const noexcept
    {
        if (end - pos < length)
            return false;

        for (std::size_t i = 0; i < length; ++i)
        {
            auto c = text[pos + i];
            c = (c >= 'A' && c <= 'Z') ? (unsigned char) (c - 'A' + 'a') : c;

            if (c != (unsigned char) prefix[i])
                return false;
        }

        return true;
    }

    /** Moves past the first `terminator` at or after pos; false when there is none. */
    bool skipPast (const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);

        for (; end - pos >= length; ++pos)
        {
            if (std::memcmp (text + pos, terminator, length) == 0)
            {
                pos += length;
                return true;
            }
        }

        return false;
    }

    void skipSpace() noexcept
    {
        while (pos < end && isSpace (text[pos]))
            ++pos;
    }

    /** White space, comments and processing instructions (the XML declaration among them). */
    bool skipMiscellany() noexcept
    {
        for (;;)
        {
            skipSpace();

            if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                pos += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** A name of at most maxNameBytes. JUCE keeps each attribute name in a global pool that it
        searches by comparing names, a dozen comparisons each, and clears of unused ones at
        most every 30 s: long names cost it many times their bytes (64 MB of them 2 s) and
        stay after the parse. */
    bool scanName() noexcept
    {
        if (pos >= end || ! isNameStart (text[pos]))
            return false;

        const auto start = pos;

        while (pos < end && isNameChar (text[pos]))
            ++pos;

        return pos - start <= (std::size_t) limits.maxNameBytes || refuse (Refusal::tooComplex);
    }

    /** Whether the attribute name from `start` to pos begins with "base64:", whose value
        ValueTree::fromXml decodes as binary data: it allocates the byte count written in front
        of the value, unchecked. */
    bool isBinaryAttributeName (std::size_t start) const noexcept
    {
        static constexpr char prefix[] = "base64:";
        constexpr auto length = sizeof (prefix) - 1;
        return pos - start >= length && std::memcmp (text + start, prefix, length) == 0;
    }

    /** "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" (any letter case, as JUCE reads them), or a
        character reference to a Unicode scalar value other than zero. JUCE skips to the next
        semicolon after anything else, which would hide markup from this scan. */
    bool scanReference() noexcept
    {
        ++pos; // '&'

        for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            const auto length = std::strlen (name);

            if (startsWithIgnoringCase (name, length))
            {
                pos += length;
                return true;
            }
        }

        if (pos >= end || text[pos] != '#')
            return false;

        ++pos;
        const bool hex = pos < end && (text[pos] == 'x' || text[pos] == 'X');
        pos += hex ? 1 : 0;

        const int maxDigits = hex ? 6 : 7;
        std::uint32_t value = 0;
        int digits = 0;

        for (; pos < end && text[pos] != ';'; ++pos)
        {
            const int digit = hex ? hexDigit (text[pos]) : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);

            if (digit < 0 || ++digits > maxDigits)
                return false;

            value = value * (hex ? 16u : 10u) + (std::uint32_t) digit;
        }

        if (pos >= end || digits == 0 || value == 0)
            return false;

        // A string holds code points up to U+1FFFFF; JUCE would keep a larger one as another.
        if (value > 0x1fffff || (! limits.anyCodePointReference && (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))))
            return false;

        ++pos; // ';'
        return true;
    }

    /** A quoted value without '<' and without raw tabs or line ends: a conforming reader
        turns those into spaces, JUCE keeps them, and JUCE's writer never leaves them raw. */
    bool scanAttributeValue() noexcept
    {
        const auto quote = text[pos++];

        while (pos < end && text[pos] != quote)
        {
            if (text[pos] == '<' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')
                return false;

            if (text[pos] == '&')
            {
                if (! scanReference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        if (pos >= end)
            return false;

        ++pos; // the closing quote
        return true;
    }

    /** From the '<' of an open tag to the '>' of its close tag (or of the empty tag). */
    bool scanElement() noexcept
    {
        if (++depth > limits.maxDepth || ++elements > limits.maxElements)
            return refuse (Refusal::tooComplex);

        ++pos; // '<'
        OpenElement element { pos, 0 };

        if (! scanName())
            return false;

        element.nameLength = pos - element.nameStart;
        const auto attributesStart = pos;
        int attributesHere = 0;

        for (;;)
        {
            const auto before = pos;
            skipSpace();

            if (startsWith ("/>"))
            {
                pos += 2;
                --depth;
                return hasDistinctAttributeNames (attributesStart, pos);
            }

            if (startsWith (">"))
            {
                ++pos;

                if (! hasDistinctAttributeNames (attributesStart, pos))
                    return false;

                break;
            }

            if (pos == before) // an attribute follows white space
                return false;

            if (++attributesHere > limits.maxAttributesPerElement || ++attributes > limits.maxAttributes)
                return refuse (Refusal::tooComplex);

            const auto nameStart = pos;

            if (! scanName())
                return false;

            if (isBinaryAttributeName (nameStart))
                return refuse (Refusal::binaryAttribute);

            skipSpace();

            if (! startsWith ("="))
                return false;

            ++pos;
            skipSpace();

            if (pos >= end || (text[pos] != '"' && text[pos] != '\''))
                return false;

            if (! scanAttributeValue())
                return false;
        }

        if (! scanContent())
            return false;

        // The close tag: "</" the same name, white space, '>'.
        pos += 2;

        if (end - pos < element.nameLength
            || std::memcmp (text + pos, text + element.nameStart, element.nameLength) != 0)
            return false;

        pos += element.nameLength;

        if (pos < end && isNameChar (text[pos]))
            return false;

        skipSpace();

        if (! startsWith (">"))
            return false;

        ++pos;
        --depth;
        return true;
    }

    /** Whether the attributes of the start tag between `from` (after its name) and `to` (after
        its '>'), which the scan has passed, name no attribute twice. XML forbids a repeated
        name; JUCE keeps both, where a look-up finds the first and a change reaches only that
        one. The program never writes one. Sorted by length, then bytes: O(n log n)
        comparisons, none longer than the shorter name. Never inlined: its 4 KiB of names stay
        out of the recursion's frames. */
    [[gnu::noinline]] bool hasDistinctAttributeNames (std::size_t from, std::size_t to) noexcept
    {
        struct Name
        {
            std::size_t start, length;
        };

        std::array<Name, maxAttributeNamesCompared> names {};
        std::size_t count = 0;

        for (auto i = from; i < to;)
        {
            const auto c = text[i];

            if (c == '"' || c == '\'')
            {
                i = static_cast<std::size_t> (static_cast<const unsigned char*> (std::memchr (text + i + 1, c, to - i - 1)) - text) + 1;
            }
            else if (isNameStart (c))
            {
                const auto start = i;

                while (i < to && isNameChar (text[i]))
                    ++i;

                if (count == names.size())
                    return refuse (Refusal::tooComplex);

                names[count++] = { start, i - start };
            }
            else
            {
                ++i;
            }
        }

        const auto before = [this] (const Name& a, const Name& b)
        {
            return a.length != b.length ? a.length < b.length
                                        : std::memcmp (text + a.start, text + b.start, a.length) < 0;
        };

        std::sort (names.begin(), names.begin() + (std::ptrdiff_t) count, before);

        for (std::size_t i = 1; i < count; ++i)
            if (! before (names[i - 1], names[i]))
                return false;

        return true;
    }

    /** Up to the "</" of the enclosing element's close tag. Counts the text elements JUCE makes
        of the content: one per CDATA section, even an empty one, and one per run of text
        between two pieces of markup other than comments (JUCE reads a comment as part of the
        text around it) that holds more than white space. A reference counts as more, so a run
        of a referenced space alone counts where JUCE drops it. */
    bool scanContent() noexcept
    {
        bool inText = false;

        while (pos < end)
        {
            const auto c = text[pos];

            if (c == '&')
            {
                inText = true;

                if (! scanReference())
                    return false;
            }
            else if (c != '<')
            {
                inText = inText || ! isSpace (c);
                ++pos;
            }
            else if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else
            {
                // Any other markup ends the run of text before it.
                if (std::exchange (inText, false) && ! countTextElement())
                    return false;

                if (startsWith ("</"))
                    return true;

                if (! scanMarkupInContent())
                    return false;
            }
        }

        return false; // the close tag is missing
    }

    /** A CDATA section or an element, from its '<'. */
    bool scanMarkupInContent() noexcept
    {
        if (startsWith ("<![CDATA["))
        {
            pos += 9;
            return countTextElement() && skipPast ("]]>");
        }

        if (startsWith ("<!"))
            return false; // DOCTYPE and other declarations have no place here

        // JUCE steps back before a processing instruction to read the text after it and finds
        // none, for ever. The program never writes one inside an element.
        if (startsWith ("<?"))
            return false;

        return scanElement();
    }

    /** One more of the text elements JUCE makes, within the limit. */
    bool countTextElement() noexcept
    {
        return ++textElements <= limits.maxTextElements || refuse (Refusal::tooComplex);
    }

    /** Notes the bound passed; false, for the caller to return. */
    bool refuse (Refusal broken) noexcept
    {
        refusal = broken;
        return false;
    }

    const unsigned char* text;
    std::size_t end;
    const UntrustedXml::Limits& limits;
    std::size_t pos = 0;
    int depth = 0;
    int elements = 0;
    int attributes = 0;
    int textElements = 0;
    Refusal refusal = Refusal::malformed; // what any failure that names no bound is
};

/** The part of the bytes that is the document: without a leading byte-order mark, up to the
    first zero byte. */
std::pair<const unsigned char*, std::size_t> documentBytes (const void* data, std::size_t numBytes) noexcept
{
    auto* bytes = static_cast<const unsigned char*> (data);

    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (const auto* zero = static_cast<const unsigned char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (std::size_t) (zero - bytes);

    return { bytes, numBytes };
}
} // namespace

UntrustedXml::Refusal UntrustedXml::check (const void* data, std::size_t numBytes, const Limits& limits) noexcept
{
    if (data == nullptr)
        return Refusal::malformed;

    if (numBytes > limits.maxBytes)
        return Refusal::tooLarge;

    const auto [bytes, size] = documentBytes (data, numBytes);

    if (size == 0 || ! isValidUtf8 (bytes, size))
        return Refusal::malformed;

    // The scan recurses once per level of nesting, which the depth limit bounds.
    StrictScanner scanner (bytes, size, limits);
    return scanner.scanDocument() ? Refusal::none : scanner.refusalFound();
}

bool UntrustedXml::isAcceptable (const void* data, std::size_t numBytes, const Limits& limits) noexcept
{
    return check (data, numBytes, limits) == Refusal::none;
}

namespace
{
bool isRaised (const std::atomic<bool>* stop) noexcept
{
    return stop != nullptr && stop->load();
}

/** UntrustedXml::parse() of bytes, asking `stop` (when given) between its steps: the check,
    the copy into a string and JUCE's parse each take tens of milliseconds for a document of
    megabytes (a preset with embedded files), so a reader asked to stop waits for one of them
    at most. */
UntrustedXml::Reading parseBytes (const void* data, std::size_t numBytes, const UntrustedXml::Limits& limits, const std::atomic<bool>* stop)
{
    // JUCE's strings count their bytes in an int.
    if (numBytes > (std::size_t) std::numeric_limits<int>::max())
        return { nullptr, Refusal::tooLarge };

    if (const auto refusal = UntrustedXml::check (data, numBytes, limits); refusal != Refusal::none)
        return { nullptr, refusal };

    if (isRaised (stop))
        return {};

    const auto [bytes, size] = documentBytes (data, numBytes);
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);

    if (isRaised (stop))
        return {};

    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    const auto refusal = root != nullptr ? Refusal::none : Refusal::malformed;
    return { std::move (root), refusal };
}
} // namespace

UntrustedXml::Reading UntrustedXml::read (const void* data, std::size_t numBytes, const Limits& limits)
{
    return parseBytes (data, numBytes, limits, nullptr);
}

UntrustedXml::Reading UntrustedXml::read (const juce::File& file, const Limits& limits, const std::atomic<bool>* stop)
{
    // Only a regular file, checked on the opened file itself, and at most the limit's bytes as
    // they arrive; a reader asked to stop does not read on.
    const auto found = readRegularFile (file, limits.maxBytes, [stop]
                                        { return stop == nullptr || ! stop->load(); });

    switch (found.outcome)
    {
        case RegularFileBytes::Outcome::read:
            return parseBytes (found.bytes.getData(), found.bytes.getSize(), limits, stop);

        case RegularFileBytes::Outcome::tooLarge:
            return { nullptr, Refusal::tooLarge };

        case RegularFileBytes::Outcome::absent:
        case RegularFileBytes::Outcome::notRegular:
        case RegularFileBytes::Outcome::failed:
        default:
            return { nullptr, isRaised (stop) ? Refusal::none : Refusal::unreadable };
    }
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const void* data, std::size_t numBytes, const Limits& limits)
{
    return read (data, numBytes, limits).document;
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const juce::File& file, const Limits& limits, const std::atomic<bool>* stop)
{
    return read (file, limits, stop).document;
}
