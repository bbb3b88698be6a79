#pragma once

#include "services/FolderListing.h"
#include "services/NameOrder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

/** One entry of a folder listing: a file or a sub-folder. */
struct FolderEntry
{
    juce::String name;   ///< the name inside its folder, with its extension
    std::string sortKey; ///< listingSortKey (name)
    juce::File file;     ///< entryOf (its folder, name)
    bool isFolder = false;
};

//==============================================================================
/** Reads one folder (through FolderListing), a slice at a time, and hands out what it read as
    sorted batches.

    A slice reads a bounded number of entries on the scan thread, keeps the files that
    `listsFile` accepts and every sub-folder, sorts them once and merges them into the entries
    ready to be taken; the message thread takes them, still sorted, whenever it likes. Hidden
    entries (names starting with a dot) are skipped, and so are names that are not well-formed
    UTF-8, which no path of the program could name. A symbolic link is listed as what it points
    to; a link that points nowhere counts as a file. The scan never descends into sub-folders,
    so a link loop costs one entry. A folder that cannot be read lists nothing, quietly. At most
    `maximumEntries` entries are listed; the rest of a larger folder is left out.

    Threading: scanSlice() on one thread at a time (the scan thread); take(), cancel() and the
    queries from any thread. Destroyed on any thread.
*/
class FolderScan
{
public:
    /** Decides which files are listed, by name; called on the scan thread. */
    using FileTest = std::function<bool (const juce::String& fileName)>;

    /** Entries listed at most per folder. */
    static constexpr size_t defaultMaximumEntries = 250000;

    FolderScan (const juce::File& folder, FileTest listsFile, size_t maximumEntries = defaultMaximumEntries);
    ~FolderScan();

    /** Reads up to `maxEntries` more entries (fewer when the slice runs longer than a few
        milliseconds). Returns false once the folder is read to its end, could not be read or
        the scan was cancelled; then the last batch is ready. Scan thread; allocates. */
    bool scanSlice (int maxEntries);

    /** What take() hands out: entries read since the last take, sorted; whether more are
        ready; whether they are the last ones. */
    struct Batch
    {
        std::vector<FolderEntry> entries;
        bool moreReady = false;
        bool isLast = false;
    };

    /** Takes up to `maxEntries` of the entries read since the last call: the first ones in
        listing order. Any thread; allocates. */
    [[nodiscard]] Batch take (size_t maxEntries = std::numeric_limits<size_t>::max());

    /** Stops the scan at its next entry; nothing more becomes ready. Any thread, wait-free. */
    void cancel() noexcept { cancelled = true; }

    [[nodiscard]] bool isCancelled() const noexcept { return cancelled; }

    /** True once every entry has been read (or the scan ended otherwise). Any thread. */
    [[nodiscard]] bool isFinished() const noexcept { return finished; }

    /** True when the folder had more entries than the scan lists. Any thread. */
    [[nodiscard]] bool wasCut() const noexcept { return cut; }

    [[nodiscard]] const juce::File& getFolder() const noexcept { return folder; }

private:
    void publish (std::vector<FolderEntry>&& sortedSlice, bool isLast);

    const juce::File folder;
    const FileTest listsFile;
    const size_t maximumEntries;

    std::unique_ptr<FolderListing> directory; // scan thread
    bool opened = false;                      // scan thread
    size_t listedCount = 0;                   // scan thread

    juce::CriticalSection readyLock;
    std::vector<FolderEntry> ready; // guarded by readyLock
    bool lastIsReady = false;       // guarded by readyLock

    std::atomic<bool> cancelled { false }, finished { false }, cut { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderScan)
};
