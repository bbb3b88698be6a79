#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** SHA-256 of the bytes as 64 lower-case hexadecimal digits, the form in which the state
    stores file hashes and compares them as exact text. `stop` (when given) may be raised on
    another thread: the hashing then ends within 64 bytes and the text is empty, unless every
    byte was hashed already. Any thread. */
[[nodiscard]] juce::String sha256Hex (const void* data, size_t numBytes, const std::atomic<bool>* stop = nullptr);

/** sha256Hex() of a whole memory block. Any thread. */
[[nodiscard]] juce::String sha256Hex (const juce::MemoryBlock& data, const std::atomic<bool>* stop = nullptr);

/** sha256Hex() of a file's content, streamed; an empty text when it cannot be read whole or
    `stop` was raised before it was. Any thread; reads the file. */
[[nodiscard]] juce::String fileSha256Hex (const juce::File& file, const std::atomic<bool>* stop = nullptr);

/** True when `file` is an existing file (not a folder) whose size is `expectedSize` (any size
    when 0 or less) and whose content hashes to `expectedHash` (any content when empty; hashed
    only after the size fits). A file that cannot be read, or whose hashing `stop` cut short,
    does not match. Any thread; reads the file. */
[[nodiscard]] bool fileMatches (const juce::File& file, juce::int64 expectedSize, const juce::String& expectedHash, const std::atomic<bool>* stop = nullptr);
