#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <memory>

/** Reading an XML document that arrived from outside the program (a host's state, a preset
    file) without letting its shape harm the reader.

    JUCE's XmlDocument trusts its input: it recurses once per level of nesting (a deep document
    overflows the stack and takes time quadratic in its depth), reads past the end of a buffer
    on ill-formed UTF-8, loads files that a DOCTYPE names, expands entities a DTD defines,
    skips to the next semicolon after an unknown entity, and loops for ever on a processing
    instruction inside an element that text follows, so the structure it sees can differ from
    the one a plain scan sees, or it never ends. So before JUCE parses anything, one linear
    scan over the bytes checks:
    - the size, and well-formed UTF-8 (services/UntrustedText.h);
    - a strict form of XML that JUCE reads the same way as the scan: elements with ASCII names,
      attributes with distinct names and quoted values that hold no '<' and no raw tab or line
      end, references only to the five predefined entities or to characters by number,
      comments and CDATA sections; processing instructions (the XML declaration among them)
      only around the root element, never inside it; no DOCTYPE and no other "<!" markup;
      nothing but white space, comments and processing instructions around the root element;
      close tags that match;
    - the nesting depth, the number of elements and the number of attributes, per element and
      in all, and the length of names;
    - the number of text elements JUCE makes beside the elements: one for each CDATA section,
      even an empty one, and one for each run of text between two pieces of markup (comments
      aside) that holds more than white space. Each is an object of its own, several times
      the 12 bytes of an empty CDATA section: a preset of nothing else took a minute and
      gigabytes to load.
    - no attribute name that begins with "base64:": ValueTree::fromXml decodes such a value as
      binary data and first allocates the byte count written in front of it, unchecked (a
      count of "-1." threw, a large one took hundreds of megabytes). The program never writes
      one.
    A document that fails any of these is refused as a whole, and the refusal names the rule it
    broke. Text stops at a zero byte, as JUCE's strings do; a UTF-8 byte-order mark at the
    start is skipped. Of an accepted document JUCE reads every element and attribute as
    written; of its text it leaves out runs of white space alone between two pieces of markup,
    as it always does.

    Any thread; allocates (the text and the parsed tree only after the scan has passed).
*/
struct UntrustedXml
{
    /** How large a document may be. The defaults fit every document the program writes. */
    struct Limits
    {
        std::size_t maxBytes = 64u << 20;
        int maxDepth = 32;                 ///< the root element is at depth 1
        int maxElements = 4096;            ///< elements of the whole document
        int maxAttributesPerElement = 128; ///< attributes of one element (never more than 256)
        int maxAttributes = 16384;         ///< attributes of the whole document
        int maxTextElements = 4096;        ///< CDATA sections and runs of text of the whole document, as above
        int maxNameBytes = 256;            ///< the longest name of an element or attribute

        /** Character references may name any code point from 1 to U+1FFFFF (surrogates and
            values above U+10FFFF too), as JUCE's writer emits them for strings that came from
            ill-formed text; otherwise only Unicode scalar values pass. A string holds nothing
            larger, so a larger one is always refused. */
        bool anyCodePointReference = false;
    };

    /** Which rule a refused document broke; the first one the scan met. */
    enum class Refusal
    {
        none,            ///< accepted
        tooLarge,        ///< more bytes than maxBytes (or than a string holds)
        tooComplex,      ///< past a bound on nesting, elements, attributes, text elements or name length
        binaryAttribute, ///< an attribute name that begins with "base64:"
        malformed,       ///< not well-formed UTF-8, or not the strict form of XML above
        unreadable       ///< a file that is missing, not a regular file, or could not be read
    };

    /** What the strict scan makes of the bytes: Refusal::none for a document within `limits`
        in the strict form above. Linear in the size, as fast as a plain yes or no; never
        allocates. */
    [[nodiscard]] static Refusal check (const void* data, std::size_t numBytes, const Limits& limits) noexcept;

    /** True when check() accepts the bytes. */
    [[nodiscard]] static bool isAcceptable (const void* data, std::size_t numBytes, const Limits& limits) noexcept;

    /** A document read, or why there is none. */
    struct Reading
    {
        std::unique_ptr<juce::XmlElement> document; ///< the root element; nullptr when refused or stopped
        Refusal refusal = Refusal::none;            ///< none with no document: the reading was stopped
    };

    /** The document's root element, or why the bytes are refused (an error JUCE finds in
        accepted bytes counts as malformed). */
    [[nodiscard]] static Reading read (const void* data, std::size_t numBytes, const Limits& limits);

    /** The same for a file: refused without reading when it is larger than the limit. `stop`
        (when given) may be raised on another thread: the reading then ends at its next chunk
        (1 MiB), or the parsing at its next step (the check, the copy into a string, JUCE's
        parse), and the file gives nothing. */
    [[nodiscard]] static Reading read (const juce::File& file, const Limits& limits, const std::atomic<bool>* stop = nullptr);

    /** read()'s document alone. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t numBytes, const Limits& limits);

    /** read()'s document of a file alone. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> parse (const juce::File& file, const Limits& limits, const std::atomic<bool>* stop = nullptr);
};
