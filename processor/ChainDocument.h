#pragma once

#include "engine/Block.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** The "Chain" element of the plug-in state: every block with its settings, its eight bands,
    its file (embedded when it is at most 32 MiB) and the file's TONE3000 details.

    Attributes are stored with typed values (integers, booleans, doubles, texts); the reader
    fetches each with a default and limits it, so old and damaged documents still read.
*/
struct ChainDocument
{
    /** The version of the equaliser layout that writeChain() stores; older chains are migrated. */
    static constexpr int currentEqVersion = 2;

    /** Writes one block: attributes, the file attributes, then eight "Band" children. `path` is
        the file to store (the loaded file, or one still loading); empty for none. Whichever
        thread asks for the state; reads and may hash the file. */
    [[nodiscard]] static juce::ValueTree writeBlock (const kgm::Block& block, const juce::String& path);

    /** Writes a "Chain" element with `eqVersion` 2, `lowLatency` and the given blocks, each
        with the path returned by `pathOf`. */
    [[nodiscard]] static juce::ValueTree writeChain (const std::vector<kgm::Block>& blocks,
                                                     bool lowLatency,
                                                     const std::function<juce::String (const kgm::Block&)>& pathOf);

    /** Removes from a block element read from a document each text that the state carries on
        into the next one (the file's path, its TONE3000 title, creator, address, licence and
        picture address) where it does not fit what it stands for (StateValues::fitsText()),
        so that it reads as absent. writeBlock() writes these texts within the same bounds. */
    static void dropUnfitTexts (juce::ValueTree& element);

    /** The block id a block element stores as "slot": 0 .. 23, or -1 for anything else
        (absent, not a number, out of range), which the chain leaves out. */
    [[nodiscard]] static int readSlot (const juce::ValueTree& element);

    /** The chain's "eqVersion" (1 when absent), limited to 0 .. currentEqVersion. */
    [[nodiscard]] static int readEqVersion (const juce::ValueTree& chain);

    /** Reads the settings and bands of one block element, whatever its tag; its "file" is left
        empty (the state reader decides which file the block gets). Every number goes through
        StateValues: not finite gives the default, anything else is limited to the range its
        control offers. */
    [[nodiscard]] static kgm::Block readBlock (const juce::ValueTree& element, int eqVersion);

    /** The name under which a block's file is shown in status messages: its TONE3000 title,
        else the last part of the stored path (backslashes count as separators). */
    [[nodiscard]] static juce::String displayName (const juce::ValueTree& element);
};
