#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Text that arrives from outside the program (sockets, service answers, state and preset
    documents, sidecars, files read as text) passes through here before any JUCE text or XML
    code sees it: JUCE's UTF-8 readers trust their input and read past the end of a buffer on
    ill-formed sequences.

    Well-formed means RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF, no
    cut-off sequence at the end. Any thread; neither function reads outside the given bytes.
*/

/** True when the bytes are well-formed UTF-8 (a zero byte counts as well-formed). */
[[nodiscard]] bool isValidUtf8 (const void* data, std::size_t numBytes) noexcept;

/** The bytes as text: every ill-formed sequence, and every zero byte (JUCE's strings end at
    one), becomes U+FFFD; well-formed text comes through unchanged. More than 256 MiB gives an
    empty text. Allocates. */
[[nodiscard]] juce::String textFromUntrustedBytes (const void* data, std::size_t numBytes);

/** The same for a memory block. */
[[nodiscard]] juce::String textFromUntrustedBytes (const juce::MemoryBlock& bytes);
