#pragma once

#include <juce_core/juce_core.h>

/** The file browser compares files and folders the way the program's home platform does:
    ignoring letter case. juce::File's own comparison follows the file system, which is
    case-sensitive here, so the browser uses these instead. Any thread. */

/** True when both full paths are equal, ignoring case. Two empty files are equal. */
[[nodiscard]] bool sameFile (const juce::File& a, const juce::File& b);

/** True when `file` lies anywhere below `folder` (at any depth), ignoring case. A folder is
    not below itself; an empty folder has nothing below it. */
[[nodiscard]] bool isBelowFolder (const juce::File& file, const juce::File& folder);

/** True when the file's extension, without its dot, is `extension`, ignoring case. */
[[nodiscard]] bool hasExtension (const juce::File& file, const juce::String& extension);
