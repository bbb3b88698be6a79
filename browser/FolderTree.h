#pragma once

#include "browser/FolderScan.h"
#include "browser/ScanQueue.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** The listing behind the file browser's tree: a root folder, the folders opened below it, and
    the rows they make.

    Folders are read in the background (FolderScan on a ScanQueue); their entries arrive in
    sorted batches, which are merged into the folder's sorted entries, so a row is made once
    per entry and never rebuilt. A folder is read when it is first opened, and again only by
    refresh(); a search only filters what was read. The rows are the entries of the root and
    of every open folder below it, depth first, in listing order; files whose names do not
    contain the search text (ignoring case) are left out, folders never.

    Listeners hear about every change of the rows, once per batch.

    Threading: message thread only; the scans run on the given time-slice thread.
*/
class FolderTree : private juce::AsyncUpdater
{
public:
    /** One listed file or folder, read by the tree's users and changed only by the tree.
        Nodes live until their folder is read again without them, the root changes or the tree
        is cleared. */
    struct Node
    {
        juce::String name;   ///< the name inside its folder
        std::string sortKey; ///< listingSortKey (name)
        juce::File file;     ///< the full path
        Node* parent = nullptr;
        int depth = 0; ///< 0 for the root's entries
        bool isFolder = false;
        bool isOpen = false;

        [[nodiscard]] bool hasBeenListed() const noexcept { return listed; }
        /** True when its last read stopped at the limit of entries per folder. */
        [[nodiscard]] bool wasCut() const noexcept { return cut; }
        [[nodiscard]] bool isBeingListed() const noexcept { return scan != nullptr; }
        [[nodiscard]] const std::vector<std::unique_ptr<Node>>& getChildren() const noexcept { return children; }

    private:
        friend class FolderTree;

        std::vector<std::unique_ptr<Node>> children; // in listing order
        std::shared_ptr<FolderScan> scan;            // the running scan of this folder
        juce::uint32 scanGeneration = 0;             // the scan that last read this folder
        juce::uint32 seenGeneration = 0;             // the scan of the parent that last saw this entry
        juce::uint32 searchGeneration = 0;           // the search that matchesSearch belongs to
        bool listed = false;                         // read to its end at least once
        bool cut = false;                            // the last read stopped at the limit
        bool matchesSearch = true;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The rows changed: entries arrived or went, a folder opened or closed, the search or
            the root changed. */
        virtual void folderTreeChanged() = 0;
    };

    /** What openTowards() found. */
    struct Search
    {
        Node* node = nullptr;      ///< the entry, once listed
        bool stillListing = false; ///< not found yet, but a folder on the way is still being read
    };

    /** Scans run on `scanThread`, which must outlive the tree; `listsFile` decides which files
        are listed (every folder is) and is called on that thread. `entriesPerSlice` bounds the
        entries a scan reads before it gives the thread to the next; a folder lists at most
        `maximumEntriesPerFolder` entries. */
    FolderTree (juce::TimeSliceThread& scanThread,
                FolderScan::FileTest listsFile,
                int entriesPerSlice = 512,
                size_t maximumEntriesPerFolder = FolderScan::defaultMaximumEntries);
    ~FolderTree() override;

    //==============================================================================
    /** Lists `folder` as the new root: the rows empty and fill as it is read. The same folder
        again (the exact path) keeps everything as it is. */
    void setRoot (const juce::File& folder);

    /** The root folder; empty before setRoot() and after clear(). */
    [[nodiscard]] juce::File getDirectory() const;

    /** Reads the root and every open folder again. Rows stay while they are read; entries
        that are gone leave when a folder's read ends, new ones arrive as they are found, and
        open folders stay open. */
    void refresh();

    /** Forgets the root and every row; running scans are cancelled without waiting. */
    void clear();

    /** Filters the rows by name (ignoring case; trimmed by the caller; empty shows all). Reads
        nothing from disk. */
    void setSearchText (const juce::String& text);

    /** Opens or closes a folder. A folder opened for the first time is read. */
    void setOpen (Node& folder, bool shouldBeOpen);

    //==============================================================================
    [[nodiscard]] int getNumRows() const noexcept { return (int) rows.size(); }

    /** The node shown on `row`, or nullptr outside the rows. */
    [[nodiscard]] Node* getRow (int row) const noexcept;

    /** The row that shows `node`, or -1. */
    [[nodiscard]] int findRow (const Node* node) const noexcept;

    /** The listed node of a file or folder below the root, or nullptr. */
    [[nodiscard]] Node* findNode (const juce::File& file) const;

    /** Looks for a file or folder below the root and opens the folders on the way to it,
        reading those not read yet. Call again as the tree changes until it is found or it is
        clear that it is not there. */
    Search openTowards (const juce::File& file);

    //==============================================================================
    /** True while the root folder is being read. */
    [[nodiscard]] bool isStillLoading() const noexcept;

    /** The root's entries that the search lets through (the top-level rows). */
    [[nodiscard]] int getNumFiles() const noexcept;

    /** True when the root holds more entries than a folder lists, so some are left out. */
    [[nodiscard]] bool isRootCut() const noexcept { return root != nullptr && root->cut; }

    /** The most entries a folder lists. */
    [[nodiscard]] size_t getMaximumEntriesPerFolder() const noexcept { return maximumEntries; }

    /** `listener` must be removed before it is destroyed. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void handleAsyncUpdate() override;

    void startScan (Node& folder);
    void cancelScans (Node& node);
    void takeBatches (Node& folder, size_t& budget, bool& changed);
    void mergeEntries (Node& folder, std::vector<FolderEntry>&& entries);
    void removeUnseen (Node& folder);
    [[nodiscard]] std::unique_ptr<Node> makeNode (Node& parent, FolderEntry&& entry) const;
    [[nodiscard]] Node* findChild (const Node& folder, const juce::String& name) const;
    [[nodiscard]] juce::StringArray pathBelowRoot (const juce::File& file) const;
    [[nodiscard]] bool isShown (Node& node) const;
    void appendRows (Node& folder);
    void rowsChanged();

    const FolderScan::FileTest listsFile;
    const size_t maximumEntries;
    std::unique_ptr<Node> root;
    std::vector<Node*> rows;
    std::vector<Node*> scanning; // the nodes whose scan runs
    juce::String searchText;
    juce::uint32 searchGeneration = 1;
    juce::uint32 lastGeneration = 0;
    std::vector<Listener*> listeners;

    // Last, so it is destroyed first: after it no scan calls back.
    ScanQueue queue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderTree)
};
