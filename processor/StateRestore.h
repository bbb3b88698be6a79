#pragma once

#include "engine/Block.h"
#include "processor/BlockFileRestore.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <optional>
#include <vector>

/** The part of restoring a plug-in state or a preset that needs no processor: taking the
    document apart, choosing the blocks the chain keeps and giving their files a place on this
    machine (the stored path, a file found elsewhere, the embedded copy written back, or none).
    That is the slow part (a preset may carry a gigabyte of text, the search walks up to 50,000
    files, restored files are written), so a preset load runs it on a worker and only the
    result is applied to the processor.

    Everything here runs on the calling thread and shares nothing between calls.
*/
namespace StateRestore
{
/** Where a document comes from, which decides what of it applies. */
enum class Source
{
    state, ///< a host's or the standalone program's state: everything applies
    preset ///< a preset file: the window keeps its own view and low-latency mode
};

/** A document ready to be applied to a processor. */
struct Prepared
{
    juce::ValueTree parameters;     ///< the document without "Chain" and "View", of the parameter tree's type
    juce::ValueTree view;           ///< the "View" element to read; invalid when none applies
    bool hasChain = false;          ///< the document has a "Chain": the chain is replaced
    std::optional<bool> lowLatency; ///< the chain's low-latency mode, when it applies
    std::vector<kgm::Block> blocks; ///< the new chain, files settled, migrated to the current equaliser layout
    BlockFileReport files;          ///< what became of the blocks' files
};

/** Where a restore looks for moved files: the folder `browserRoot` names (only when it is an
    absolute path), the TONE3000 library and the folder of files restored from projects. No
    folder is tested for existence. Any thread. */
[[nodiscard]] juce::Array<juce::File> searchFolders (const juce::String& browserRoot);

/** Whether a document read from a file is a preset: its root's tag is `parameterType` and it
    has a "Chain" child, both compared ignoring case. Any thread. */
[[nodiscard]] bool isPreset (const juce::XmlElement& document, const juce::String& parameterType);

/** Takes a document (whose root tag the caller has checked) apart for `source` and settles the
    files of the blocks the chain keeps (restoreBlockFiles()). Moved files are looked for in
    searchFolders() of the document's own view when a state has one, else of `browserRoot`
    (the window's). A preset's first "View" element (any letter case) and its low-latency mode
    are left out. `stop` (when given) may be raised on another thread: the files are then
    settled no further (restoreBlockFiles()) and the result is incomplete. Any thread; lists
    folders, reads, hashes and writes files. */
[[nodiscard]] Prepared prepare (const juce::XmlElement& document,
                                Source source,
                                const juce::Identifier& parameterType,
                                const juce::String& browserRoot,
                                const std::atomic<bool>* stop = nullptr);
} // namespace StateRestore
