#include "services/OneLineXml.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace
{
/** The characters the framework's XML writer keeps as they are (XmlOutputFunctions'
    LegalCharLookupTable); it escapes every other one. */
const std::array<bool, 128> keptAsTheyAre = []
{
    std::array<bool, 128> table {};

    for (int c = 'a'; c <= 'z'; ++c)
        table[(size_t) c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[(size_t) c] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[(size_t) c] = true;
    for (const auto* c = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *c != 0; ++c)
        table[(unsigned char) *c] = true;

    return table;
}();

/** Counts the bytes of the text without making it; full once they pass the bound. */
class ByteCount
{
public:
    explicit ByteCount (std::size_t maxBytesAllowed) noexcept : maxBytes (maxBytesAllowed) {}

    void append (char) noexcept { ++count; }
    void append (const char*, std::size_t numBytes) noexcept { count += numBytes; }
    [[nodiscard]] bool isFull() const noexcept { return count > maxBytes; }
    [[nodiscard]] std::size_t bytes() const noexcept { return count; }

private:
    const std::size_t maxBytes;
    std::size_t count = 0;
};

/** Writes the text into a buffer reserved for its counted length. */
class TextBuffer
{
public:
    explicit TextBuffer (std::size_t numBytes) { text.reserve (numBytes); }

    void append (char c) { text.push_back (c); }
    void append (const char* bytes, std::size_t numBytes) { text.append (bytes, numBytes); }
    [[nodiscard]] static constexpr bool isFull() noexcept { return false; }
    [[nodiscard]] const std::string& contents() const noexcept { return text; }

private:
    std::string text;
};

template <typename Output>
void appendUtf8 (Output& out, const juce::String& text)
{
    out.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** "&#", the character as the writer's decimal int, ";". */
template <typename Output>
void appendCharacterReference (Output& out, juce::uint32 character)
{
    const auto value = (juce::int64) (int) character;
    auto magnitude = (juce::uint64) (value < 0 ? -value : value);

    std::array<char, 24> spelled {};
    auto start = spelled.size();
    spelled[--start] = ';';

    do
    {
        spelled[--start] = (char) ('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    if (value < 0)
        spelled[--start] = '-';

    spelled[--start] = '#';
    spelled[--start] = '&';
    out.append (spelled.data() + start, spelled.size() - start);
}

/** The text with the writer's escapes; line ends stay as they are in text, and become
    references in attribute values. */
template <typename Output>
void appendEscaped (Output& out, const juce::String& text, bool inAttributeValue)
{
    for (auto t = text.getCharPointer(); ! out.isFull();)
    {
        const auto character = (juce::uint32) t.getAndAdvance();

        if (character == 0)
            return;

        if (character < keptAsTheyAre.size() && keptAsTheyAre[character])
        {
            out.append ((char) character);
            continue;
        }

        switch (character)
        {
            case '&': out.append ("&amp;", 5); break;
            case '"': out.append ("&quot;", 6); break;
            case '>': out.append ("&gt;", 4); break;
            case '<': out.append ("&lt;", 4); break;

            case '\n':
            case '\r':
                if (! inAttributeValue)
                {
                    out.append ((char) character);
                    break;
                }
                [[fallthrough]];

            default:
                appendCharacterReference (out, character);
                break;
        }
    }
}

/** The element as the framework's writer spells it with no indentation (level -1). */
template <typename Output>
void appendElement (Output& out, const juce::XmlElement& element)
{
    if (element.isTextElement())
    {
        appendEscaped (out, element.getText(), false);
        return;
    }

    out.append ('<');
    appendUtf8 (out, element.getTagName());

    for (int i = 0, count = element.getNumAttributes(); i < count && ! out.isFull(); ++i)
    {
        out.append (' ');
        appendUtf8 (out, element.getAttributeName (i));
        out.append ("=\"", 2);
        appendEscaped (out, element.getAttributeValue (i), true);
        out.append ('"');
    }

    const auto* child = element.getFirstChildElement();

    if (child == nullptr)
    {
        out.append ("/>", 2);
        return;
    }

    out.append ('>');

    // Text and elements alike, in their order.
    for (; child != nullptr && ! out.isFull(); child = child->getNextElement())
        appendElement (out, *child);

    out.append ("</", 2);
    appendUtf8 (out, element.getTagName());
    out.append ('>');
}
} // namespace

std::optional<juce::String> OneLineXml::textWithin (const juce::XmlElement& element, std::size_t maxBytes)
{
    // A String counts its bytes in an int.
    ByteCount count (std::min (maxBytes, (std::size_t) std::numeric_limits<int>::max() - 1));
    appendElement (count, element);

    if (count.isFull())
        return std::nullopt;

    TextBuffer text (count.bytes());
    appendElement (text, element);
    jassert (text.contents().size() == count.bytes());

    return juce::String::fromUTF8 (text.contents().data(), (int) text.contents().size());
}
