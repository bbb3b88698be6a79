#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** JSON that arrives from outside the program (service answers, the token record, capture
    sidecars, the favourites setting) is read here and nowhere else: JUCE's own JSON reader
    walks past the end of its input on ill-formed UTF-8 and overflows a signed 64-bit integer
    on long integer literals.

    The text is parsed by nlohmann_json's event parser (strict RFC 8259, well-formed UTF-8 in
    every string, no recursion) straight into juce::var values, so the readers in the program
    keep working on the framework's variants. Any thread; allocates.
*/
struct UntrustedJsonLimits
{
    std::size_t maxBytes = 67108864; ///< longer input is refused unread (the limit of a service answer)
    int maxDepth = 256;              ///< objects and arrays nested deeper are refused
    int maxMembersPerObject = 512;   ///< more members in one object are refused
    int maxDistinctKeys = 4096;      ///< more different member names in one document are refused
};

/** Parses `numBytes` bytes of JSON into `result`.

    Numbers become int (when they fit in 32 bits), juce::int64 or double, as with the framework's
    reader; an integer literal beyond the 64-bit range, of any length, becomes the nearest 64-bit
    limit, and a number beyond the range of double becomes the largest finite double of its sign.
    Texts are well-formed (a \u0000 escape becomes U+FFFD). A member with an empty name is
    skipped; of repeated names the last one counts.

    Malformed JSON, input over a limit, or anything after the value fails the parse with a
    message; `result` is then void. Never reads outside the given bytes.
*/
[[nodiscard]] juce::Result parseUntrustedJson (const void* data,
                                               std::size_t numBytes,
                                               juce::var& result,
                                               const UntrustedJsonLimits& limits = {});

/** The same for a memory block. */
[[nodiscard]] juce::Result parseUntrustedJson (const juce::MemoryBlock& bytes, juce::var& result, const UntrustedJsonLimits& limits = {});

/** The same for a text already held by the program (its UTF-8 form is parsed). */
[[nodiscard]] juce::Result parseUntrustedJson (const juce::String& text, juce::var& result, const UntrustedJsonLimits& limits = {});
