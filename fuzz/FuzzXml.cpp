// fuzz_xml: the fuzzer's bytes are an XML document from outside (a host's state text, a preset
// file, the settings file), read through UntrustedXml. A reader that loops shows as a timeout.
// Of a document the scan accepts, JUCE must read every start tag and every attribute the bytes
// hold, without an error, and what JUCE's writer makes of the tree must be accepted and read
// back as the same tree, and a ValueTree made of it holds every attribute as text (the
// framework decodes an attribute named "base64:..." as binary data, allocating the count in
// front of its value unchecked). The rule a refused document broke is the same whichever way
// it is asked. Bytes that pass the settings file's check are also read as the settings file
// is.

#include "FuzzSupport.h"

#include "services/SettingsFile.h"
#include "services/SettingsFileCheck.h"
#include "services/UntrustedXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace
{
struct Markup
{
    int elements = 0;
    int attributes = 0;
};

/** Where `token` next starts at or after `from`, or `size`. */
std::size_t find (const char* text, std::size_t size, std::size_t from, const char* token) noexcept
{
    const auto length = std::strlen (token);

    for (; from + length <= size; ++from)
        if (std::memcmp (text + from, token, length) == 0)
            return from;

    return size;
}

/** The start tags and attributes of a document the scan accepted, counted from its bytes
    alone: outside comments, CDATA sections, processing instructions and close tags every '<'
    opens a start tag (text and values hold none), and in a start tag every '=' outside quotes
    gives an attribute. */
Markup countMarkup (const char* text, std::size_t size) noexcept
{
    Markup found;

    for (std::size_t i = 0; i < size;)
    {
        const auto startsWith = [&] (const char* token)
        { return i + std::strlen (token) <= size && std::memcmp (text + i, token, std::strlen (token)) == 0; };

        if (text[i] != '<')
            ++i;
        else if (startsWith ("<!--"))
            i = find (text, size, i + 4, "-->") + 3;
        else if (startsWith ("<![CDATA["))
            i = find (text, size, i + 9, "]]>") + 3;
        else if (startsWith ("<?"))
            i = find (text, size, i + 2, "?>") + 2;
        else if (startsWith ("</"))
            i = find (text, size, i, ">") + 1;
        else
        {
            ++found.elements;
            char quote = 0;

            for (++i; i < size; ++i)
            {
                const auto c = text[i];

                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '=')
                    ++found.attributes;
                else if (c == '>')
                    break;
            }
        }
    }

    return found;
}

Markup countElements (const juce::XmlElement& element) noexcept
{
    Markup found { 1, element.getNumAttributes() };

    for (const auto* child : element.getChildIterator())
    {
        if (! child->isTextElement())
        {
            const auto inner = countElements (*child);
            found.elements += inner.elements;
            found.attributes += inner.attributes;
        }
    }

    return found;
}

/** The text between two child elements as a reader sees it after a round through JUCE's
    writer: pieces joined, line ends as "\n", white space alone dropped. */
juce::String textRun (const juce::String& joined)
{
    const auto text = joined.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');
    return text.containsNonWhitespaceChars() ? text : juce::String();
}

bool sameTree (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes())
        return false;

    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
            return false;

    auto* childA = a.getFirstChildElement();
    auto* childB = b.getFirstChildElement();

    for (;;)
    {
        juce::String textA, textB;

        for (; childA != nullptr && childA->isTextElement(); childA = childA->getNextElement())
            textA += childA->getText();

        for (; childB != nullptr && childB->isTextElement(); childB = childB->getNextElement())
            textB += childB->getText();

        if (textRun (textA) != textRun (textB))
            return false;

        if (childA == nullptr || childB == nullptr)
            return childA == childB;

        if (! sameTree (*childA, *childB))
            return false;

        childA = childA->getNextElement();
        childB = childB->getNextElement();
    }
}

/** Whether every attribute of the tree, at every level, is a text property: none came out as
    binary data. */
bool holdsOnlyText (const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (tree.getProperty (tree.getPropertyName (i)).isBinaryData())
            return false;

    for (const auto& child : tree)
        if (! holdsOnlyText (child))
            return false;

    return true;
}

void check (const std::uint8_t* data, std::size_t size, const UntrustedXml::Limits& limits)
{
    const auto refusal = UntrustedXml::check (data, size, limits);
    const auto accepted = UntrustedXml::isAcceptable (data, size, limits);
    const auto reading = UntrustedXml::read (data, size, limits);
    const auto& tree = reading.document;

    kgmfuzz::require (accepted == (refusal == UntrustedXml::Refusal::none), "the check accepts what it names no refusal for");
    kgmfuzz::require (reading.refusal == refusal, "the reading names the rule the check names");

    if (! accepted)
    {
        kgmfuzz::require (tree == nullptr, "a refused document gives no tree");
        return;
    }

    kgmfuzz::require (tree != nullptr, "JUCE reads an accepted document without an error");
    kgmfuzz::require (holdsOnlyText (juce::ValueTree::fromXml (*tree)), "an accepted document's attributes are read as text");

    // The document's bytes as parse() takes them: after a byte-order mark, up to a zero byte.
    auto* text = reinterpret_cast<const char*> (data);
    auto length = size;

    if (length >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        length -= 3;
    }

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (std::size_t) (zero - text);

    const auto inBytes = countMarkup (text, length);
    const auto inTree = countElements (*tree);
    kgmfuzz::require (inBytes.elements == inTree.elements, "JUCE reads every start tag of an accepted document");
    kgmfuzz::require (inBytes.attributes == inTree.attributes, "JUCE reads every attribute of an accepted document");

    // The writer spells every character outside ASCII as a reference: room for that.
    auto rereading = limits;
    rereading.maxBytes = 16 * size + 1024;
    const auto written = tree->toString (juce::XmlElement::TextFormat().withoutHeader()).toStdString();
    const auto again = UntrustedXml::parse (written.data(), written.size(), rereading);
    kgmfuzz::require (again != nullptr, "what JUCE writes of an accepted document is accepted");
    kgmfuzz::require (sameTree (*tree, *again), "what JUCE writes of an accepted document reads back the same");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A state's or a preset's limits, then the settings file's, which take references to any
    // code point a string holds.
    UntrustedXml::Limits limits;
    limits.maxBytes = 1u << 20;
    check (data, size, limits);

    limits.anyCodePointReference = true;
    check (data, size, limits);

    if (SettingsFileCheck::check (data, size).wasOk())
        [[maybe_unused]] const auto values = SettingsFile::parse (juce::MemoryBlock (data, size));

    return 0;
}
