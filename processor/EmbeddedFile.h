#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/** A block's file carried inside the plug-in state and preset files, so that a project opens
    on a machine that lacks the file.

    The block element gets "fileName", "fileSize" (64-bit), "fileHash" (SHA-256, 64 lower-case
    hexadecimal digits) and, for a file of at most maxEmbeddedFileBytes, "fileData": the bytes
    as a zlib stream (deflate level 9) in juce::MemoryBlock's base-64 text.
*/

/** The largest file whose bytes are embedded (32 MiB); larger ones get name, size and hash only. */
inline constexpr juce::int64 maxEmbeddedFileBytes = 33554432;

/** What is known about one file: kept in a process-wide cache by full path, so that asking for
    the state again does not read, hash and compress an unchanged file again. */
struct EmbeddedFileInfo
{
    juce::int64 size = 0;         ///< bytes
    juce::int64 modifiedTime = 0; ///< last write, ms since 1970-01-01 UTC; 0 when unknown
    juce::String hash;            ///< sha256Hex() of the bytes
    juce::String data;            ///< base-64 text of the zlib stream; empty above maxEmbeddedFileBytes
};

/** Writes the four attributes of the file at `path` into the block's state element, after
    its "file" attribute. A path that is empty, relative, a folder, missing or unreadable adds
    nothing. Reuses the cached record while the file's size and last-write time are unchanged.
    Whichever thread asks for the state; reads and compresses outside the cache's lock. */
void embedFile (const juce::String& path, juce::ValueTree& block);

/** True when the block element's "fileData", read as text, is not empty. Any thread. */
[[nodiscard]] bool hasEmbeddedData (const juce::ValueTree& block);

/** The embedded file's bytes, checked: inflation stops at the stated "fileSize" (and never
    passes maxEmbeddedFileBytes), and the bytes must hash to "fileHash". Empty when the block
    has no data, the text or stream is damaged, the bytes are too many or none, or the hash is
    missing or differs. `stop` (when given) may be raised on another thread: the decoding,
    inflating and hashing then end at their next chunk (64 KiB or less) and the result is
    empty. Any thread; allocates at most the stated size. */
[[nodiscard]] juce::MemoryBlock decodeEmbeddedFile (const juce::ValueTree& block, const std::atomic<bool>* stop = nullptr);
