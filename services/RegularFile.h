#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

/** True when `file` names a regular file, after following symbolic links: not a folder, a named
    pipe, a socket or a device. Opening a pipe waits for a writer and a device may never end, so
    every reader of a file that a document, a folder walk or the user named asks this first.
    Any thread; one stat() call, never blocks on the file itself. */
[[nodiscard]] bool isRegularFile (const juce::File& file);

/** What readRegularFile() found: the whole file's bytes, or why there are none. */
struct RegularFileBytes
{
    enum class Outcome
    {
        read,       ///< `bytes` holds the whole file
        absent,     ///< there is no such file
        notRegular, ///< a folder, a named pipe, a socket or a device
        tooLarge,   ///< more bytes arrived than the most asked for
        failed,     ///< opening or reading failed, or the reader was told to stop
    };

    Outcome outcome = Outcome::failed;
    juce::MemoryBlock bytes;

    [[nodiscard]] bool wasRead() const noexcept { return outcome == Outcome::read; }
};

/** Reads the whole of `file` when it is a regular file of at most `maxBytes` bytes.

    The bytes are counted as they arrive, never taken from the size the file system reports (0
    for a file in /proc, and a file may grow while it is read): reading stops one byte past
    `maxBytes`. Only a file that reports more than `maxBytes` already is refused as too large
    without being read. Anything but a regular file (a folder, a named pipe, a socket, a
    device) is answered as not regular without being opened; the file is then opened without
    waiting (a named pipe would wait for a writer) and its kind is checked again on the opened
    file, so a pipe put in place after the first look is refused too. `goOn` (when given) is
    asked after each chunk read; false stops the read, which then counts as failed.

    Any thread; waits only for the disk. Allocates as the bytes arrive (a buffer that doubles,
    at most twice what was read and never more than `maxBytes` + 1 bytes), whatever size the
    file reports. */
[[nodiscard]] RegularFileBytes readRegularFile (const juce::File& file, std::size_t maxBytes, const std::function<bool()>& goOn = {});
