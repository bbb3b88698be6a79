#pragma once

#include <juce_core/juce_core.h>

/** Reading stored paths, which may come from another machine: Windows paths (backslashes,
    drive letters) are taken apart as well as this platform's. Pure text work; any thread. */

/** The path's components: split at every backslash and slash, dropping empty components and
    those of white space only ("C:\Users\bob\" gives "C:", "Users", "bob"). */
[[nodiscard]] juce::StringArray splitPath (const juce::String& path);

/** The last component of splitPath(), or an empty text; a path ending in a separator gives
    the name of its last folder. */
[[nodiscard]] juce::String fileNameOfPath (const juce::String& path);

/** The tone and model numbers a path of the TONE3000 library carries. */
struct DownloadIds
{
    int toneId = 0;
    int modelId = 0;

    /** True when both numbers are above 0, i.e. the path lies in the library layout. */
    [[nodiscard]] bool isValid() const noexcept { return toneId > 0 && modelId > 0; }
};

/** The numbers of a path laid out as the download writes it:
    ".../TONE3000/<tone id>[ <title>]/<name> #<model id>.<ext>" (the third-from-last component
    exactly "TONE3000"). The title and model name are not looked at. Any other path, and ids
    that do not fit a 32-bit integer, give (0, 0). */
[[nodiscard]] DownloadIds parseDownloadPath (const juce::String& path);
