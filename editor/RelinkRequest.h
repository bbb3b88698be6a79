#pragma once

#include "processor/KragmoorProcessor.h"

#include <optional>

/** What the chooser for a replacement of a block's missing file shows: where it starts, its
    title and which files it lists. Message thread.
*/
struct RelinkRequest
{
    juce::File startFolder;
    juce::String title;
    juce::StringArray extensions; ///< the file types listed, without dots; any letter case matches

    /** The request for the block with `blockId`, or nullopt when no block has that id. */
    [[nodiscard]] static std::optional<RelinkRequest> forBlock (const KragmoorProcessor& processor, int blockId);

    /** Where the chooser starts: the nearest existing folder above an absolute missing path
        (not a root of the file system); else the browser's folder when it is an absolute
        path; else the user's home folder. Reads the file system. */
    [[nodiscard]] static juce::File startFolderFor (const juce::String& missingPath, const juce::String& browserRoot);

    /** "nam" for an amp, the impulse response types for any other block. */
    [[nodiscard]] static juce::StringArray extensionsFor (kgm::BlockType type);
};
