#pragma once

#include <juce_core/juce_core.h>

/** How the file browser compares files and folders: the way the platform's file system does.
    On Linux "/a/Amp.nam" and "/a/amp.nam" are two files, so paths compare exactly there;
    on Windows and macOS letter case does not matter. File extensions are compared ignoring
    case everywhere, so "Lead.NAM" is a capture like "lead.nam". Any thread. */

/** Whether the platform's file names ignore letter case (Windows, macOS). */
inline constexpr bool pathsIgnoreCase =
#if JUCE_WINDOWS || JUCE_MAC
    true;
#else
    false;
#endif

/** True when both full paths name the same file the platform's way. Two empty files are
    equal. */
[[nodiscard]] bool sameFile (const juce::File& a, const juce::File& b);

/** True when `file` lies anywhere below `folder` (at any depth), the platform's way. A folder
    is not below itself; an empty folder has nothing below it. */
[[nodiscard]] bool isBelowFolder (const juce::File& file, const juce::File& folder);

/** True when the file's extension, without its dot, is `extension`, ignoring case. */
[[nodiscard]] bool hasExtension (const juce::File& file, const juce::String& extension);
