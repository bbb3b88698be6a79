#include "services/SettingsFileCheck.h"

#include "services/UntrustedText.h"

#include <cstring>

namespace
{
/** One pass over the bytes; every fault is a fixed text, so only a failure allocates. */
class Scanner
{
public:
    Scanner (const unsigned char* bytesToScan, std::size_t numBytes) noexcept
        : bytes (bytesToScan)
        , size (numBytes)
    {
    }

    /** nullptr when the bytes pass, else the fault. */
    const char* run() noexcept
    {
        std::size_t i = startsWith (0, "\xef\xbb\xbf") ? 3 : 0;

        while (i < size && isBlank (bytes[i]))
            ++i;

        if (i >= size || bytes[i] != '<')
            return "beginnt nicht mit <";

        while (i < size)
        {
            if (bytes[i] == '&')
            {
                if (const auto* fault = reference (i))
                    return fault;
            }
            else if (bytes[i] == '<')
            {
                if (const auto* fault = markup (i))
                    return fault;
            }
            else
            {
                ++i;
            }
        }

        return depth == 0 ? nullptr : "Element nicht geschlossen";
    }

private:
    static bool isBlank (unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool startsWith (std::size_t at, const char* text) const noexcept
    {
        const auto length = std::strlen (text);
        return at <= size && size - at >= length && std::memcmp (bytes + at, text, length) == 0;
    }

    /** True when the ASCII `text` (lower case) begins at `at`, ignoring the letter case. */
    bool matchesIgnoringCase (std::size_t at, const char* text) const noexcept
    {
        const auto length = std::strlen (text);

        if (at > size || size - at < length)
            return false;

        for (std::size_t k = 0; k < length; ++k)
        {
            auto c = bytes[at + k];

            if (c >= 'A' && c <= 'Z')
                c = (unsigned char) (c - 'A' + 'a');

            if (c != (unsigned char) text[k])
                return false;
        }

        return true;
    }

    /** The index at which `text` next begins, at or after `from`; size when it does not. */
    std::size_t find (std::size_t from, const char* text) const noexcept
    {
        for (auto i = from; i < size; ++i)
            if (startsWith (i, text))
                return i;

        return size;
    }

    static int digitValue (unsigned char c, bool hex) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';

        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;

        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;

        return -1;
    }

    /** Checks the reference that begins with the "&" at `i` and moves `i` past its ";". */
    const char* reference (std::size_t& i) const noexcept
    {
        auto j = i + 1;

        if (j < size && bytes[j] == '#')
        {
            const bool hex = ++j < size && (bytes[j] == 'x' || bytes[j] == 'X');

            if (hex)
                ++j;

            juce::uint32 value = 0;
            int digits = 0;

            for (; j < size && digitValue (bytes[j], hex) >= 0; ++j)
            {
                if (++digits > (hex ? 6 : 7))
                    return "Zeichenverweis zu lang";

                value = value * (hex ? 16u : 10u) + (juce::uint32) digitValue (bytes[j], hex);
            }

            if (digits == 0 || j >= size || bytes[j] != ';')
                return "Zeichenverweis unvollständig";

            // The reader holds any code point in its strings; only a zero would cut them short.
            if (value == 0)
                return "Zeichenverweis auf null";

            i = j + 1;
            return nullptr;
        }

        // The reader accepts the predefined names in any letter case.
        for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            const auto length = std::strlen (name);

            if (matchesIgnoringCase (j, name))
            {
                i = j + length;
                return nullptr;
            }
        }

        return "unbekannter Verweis";
    }

    /** Checks the markup that begins with the "<" at `i` and moves `i` past it. */
    const char* markup (std::size_t& i) noexcept
    {
        struct Section
        {
            const char* open;
            const char* close;
        };

        for (auto section : { Section { "<!--", "-->" }, Section { "<![CDATA[", "]]>" }, Section { "<?", "?>" } })
        {
            if (startsWith (i, section.open))
            {
                const auto end = find (i + std::strlen (section.open), section.close);

                if (end >= size)
                    return "Abschnitt nicht geschlossen";

                i = end + std::strlen (section.close);
                return nullptr;
            }
        }

        if (startsWith (i, "<!"))
            return "Deklaration";

        if (startsWith (i, "</"))
        {
            if (--depth < 0)
                return "End-Tag ohne Element";

            const auto end = find (i + 2, ">");

            if (end >= size)
                return "Tag nicht geschlossen";

            i = end + 1;
            return nullptr;
        }

        if (++elements > SettingsFileCheck::maxElements)
            return "zu viele Elemente";

        auto j = i + 1;

        for (unsigned char quote = 0; j < size; ++j)
        {
            const auto c = bytes[j];

            if (quote != 0)
            {
                if (c == quote)
                {
                    quote = 0;
                }
                else if (c == '&')
                {
                    if (const auto* fault = reference (j))
                        return fault;

                    --j; // the loop steps onto the character after the reference
                }
            }
            else if (c == '"' || c == '\'')
            {
                if (++attributes > SettingsFileCheck::maxAttributes)
                    return "zu viele Attribute";

                quote = c;
            }
            else if (c == '<')
            {
                return "< in einem Tag";
            }
            else if (c == '>')
            {
                break;
            }
        }

        if (j >= size)
            return "Tag nicht geschlossen";

        if (! seenOuterTag)
        {
            seenOuterTag = true;

            if (j >= SettingsFileCheck::outerTagWindow)
                return "äußeres Element beginnt zu spät";
        }

        if (bytes[j - 1] != '/' && ++depth > SettingsFileCheck::maxDepth)
            return "zu tief verschachtelt";

        i = j + 1;
        return nullptr;
    }

    const unsigned char* bytes;
    std::size_t size;
    int depth = 0;
    int elements = 0;
    int attributes = 0;
    bool seenOuterTag = false;
};
} // namespace

juce::Result SettingsFileCheck::check (const void* data, std::size_t numBytes)
{
    if (numBytes > maxBytes)
        return juce::Result::fail ("zu groß");

    if (numBytes > 0 && std::memchr (data, 0, numBytes) != nullptr)
        return juce::Result::fail ("enthält ein Nullbyte");

    if (! isValidUtf8 (data, numBytes))
        return juce::Result::fail ("kein gültiges UTF-8");

    if (const auto* fault = Scanner (static_cast<const unsigned char*> (data), numBytes).run())
        return juce::Result::fail (juce::String::fromUTF8 (fault));

    return juce::Result::ok();
}
