#pragma once

#include <juce_core/juce_core.h>

/** True when `file` names a regular file, after following symbolic links: not a folder, a named
    pipe, a socket or a device. Opening a pipe waits for a writer and a device may never end, so
    every reader of a file that a document, a folder walk or the user named asks this first.
    Any thread; one stat() call, never blocks on the file itself. */
[[nodiscard]] bool isRegularFile (const juce::File& file);
