#pragma once

#include "engine/Block.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <vector>

/** What a restore did with its blocks' files: the display names of the files found elsewhere,
    restored from the document and missing (each in document order, each file once however many
    blocks name it), and the pictures to fetch again for captures restored into the TONE3000
    library (URLs and folders, of equal length, each folder once). */
struct BlockFileReport
{
    juce::StringArray found;
    juce::StringArray restored;
    juce::StringArray missing;
    juce::StringArray pictureUrls;
    juce::StringArray pictureFolders;
};

/** Gives each amp and cab block the file its element (`elements[i]` for `blocks[i]`) names:
    the stored path when it names an existing file that fits; else the file found elsewhere
    (findMissingFiles(), one walk of `searchFolders` and one search budget for all blocks
    together); else the embedded copy written back to disk (restoreEmbeddedFile()); else none,
    with the path and title kept as the block's missing file. Equaliser, delay and reverb
    blocks get no file. Only the given blocks are searched for and restored, so the caller
    passes only the blocks that the chain keeps. `stop` (when given) may be raised on another
    thread: the search then ends at its next step and the file being written back at its next
    chunk (never left cut short), and no further file is written back, the blocks left over
    counting as missing. The thread that restores the state; lists folders,
    reads and writes files. */
[[nodiscard]] BlockFileReport restoreBlockFiles (std::vector<kgm::Block>& blocks,
                                                 const std::vector<juce::ValueTree>& elements,
                                                 const juce::StringArray& searchFolders,
                                                 const std::atomic<bool>* stop = nullptr);
