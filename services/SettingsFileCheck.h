#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Decides whether the bytes of the shared settings file may be handed to the framework's
    properties-file reader, which tries its binary forms first and then parses the file as XML.
    That reader trusts its input: it walks past the end of a buffer on ill-formed UTF-8 and on a
    character reference cut short, reads files named by a document type declaration, expands
    entities without bound, recurses once per element level and slows down quadratically with
    the number of values.

    So the file must be XML in the framework's own shape, and nothing more:
    - at most maxBytes bytes with no zero byte, starting (after an optional byte-order mark and
      blanks) with "<", so neither binary form is tried;
    - the strict form that UntrustedXml accepts (well-formed UTF-8, no declarations, complete
      references), with character references to any code point above zero, since the
      framework's writer turns every character of a value outside printable ASCII into one,
      also code points that ill-formed text in a string gave it;
    - no element after text (or a CDATA section) within the same element: the framework's
      one-line writer, with which a value's element is spelled, crashes on one;
    - at most maxDepth levels of elements, maxElements elements, maxAttributes attributes and
      maxTextElements CDATA sections and runs of text (the nodes the reader makes beside the
      elements: 16 MB of empty CDATA sections made 1.4 million), and names no longer than
      UntrustedXml's default;
    - the outermost element's start tag ends within the first 8192 bytes, the part that the
      reader looks at on its own before it parses the whole file.

    Any thread; never reads outside the given bytes; allocates only a failure's message.
*/
struct SettingsFileCheck
{
    static constexpr std::size_t maxBytes = 16u << 20;
    static constexpr int maxDepth = 32;
    static constexpr int maxElements = 4096;
    static constexpr int maxAttributes = 16384;
    static constexpr int maxTextElements = 4096;
    static constexpr std::size_t outerTagWindow = 8192;

    /** Ok when the bytes may be read; otherwise a failure that names the first fault found.
        A file that carries more than settings (the standalone program's, with a whole state in
        it) may be allowed more than maxBytes. */
    [[nodiscard]] static juce::Result check (const void* data, std::size_t numBytes, std::size_t maxBytesAllowed = maxBytes);
};
