#pragma once

#include <juce_core/juce_core.h>

/** SHA-256 of the bytes as 64 lower-case hexadecimal digits, the form in which the state
    stores file hashes and compares them as exact text. Any thread. */
[[nodiscard]] juce::String sha256Hex (const void* data, size_t numBytes);

/** sha256Hex() of a whole memory block. Any thread. */
[[nodiscard]] juce::String sha256Hex (const juce::MemoryBlock& data);

/** sha256Hex() of a file's content, streamed; an empty text when it cannot be read whole.
    Any thread; reads the file. */
[[nodiscard]] juce::String fileSha256Hex (const juce::File& file);

/** True when `file` is an existing file (not a folder) whose size is `expectedSize` (any size
    when 0 or less) and whose content hashes to `expectedHash` (any content when empty; hashed
    only after the size fits). A file that cannot be read does not match. Any thread; reads
    the file. */
[[nodiscard]] bool fileMatches (const juce::File& file, juce::int64 expectedSize, const juce::String& expectedHash);
