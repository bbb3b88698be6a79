/*
 * Keeps the browser's tree of nodes in step with background folder scans. startScan gives a folder
 * a new FolderScan on the queue and a new generation number. The queue's callback only posts an
 * async update, so handleAsyncUpdate takes each scanning folder's sorted batches on the message
 * thread, within one shared budget, and merges them into that folder's sorted children. When a
 * folder's last batch arrives, children the new scan did not see are dropped. Every change to
 * entries, open state, search or root ends in rowsChanged, which rebuilds the flat rows depth
 * first and tells the listeners.
 */
#include "browser/FolderTree.h"

#include "browser/PathCompare.h"

#include <algorithm>

namespace
{
// The entries merged into the tree per message, so a burst of them (a huge folder, or the
// message thread busy for a while) is spread over several messages.
constexpr size_t entriesPerUpdate = 512;

// Uses the same listsBefore rule FolderScan sorts its batches by, so mergeEntries walks both lists
// in one agreed order.
bool nodeBefore (const FolderTree::Node& node, const FolderEntry& entry) noexcept
{
    return listsBefore (node.sortKey, node.name, entry.sortKey, entry.name);
}
} // namespace

FolderTree::FolderTree (juce::TimeSliceThread& scanThread, FolderScan::FileTest fileTest, int entriesPerSlice, size_t maximumEntriesPerFolder)
    : listsFile (std::move (fileTest))
    , maximumEntries (maximumEntriesPerFolder)
    , queue (
          scanThread,
          [this]
          { triggerAsyncUpdate(); },
          entriesPerSlice)
{
}

FolderTree::~FolderTree()
{
    // Cancels every scan still running below the root and takes its folder out of scanning before
    // the nodes are freed.
    if (root != nullptr)
        cancelScans (*root);
}

//==============================================================================
void FolderTree::setRoot (const juce::File& folder)
{
    if (root != nullptr && root->file == folder)
        return;

    if (root != nullptr)
        cancelScans (*root);

    root = std::make_unique<Node>();
    root->name = folder.getFileName();
    root->file = folder;
    // Depth -1 gives the root's entries depth 0 through makeNode's parent.depth + 1, which
    // getNumFiles counts on; the root itself is never a row.
    root->depth = -1;
    root->isFolder = true;
    root->isOpen = true;
    startScan (*root);
    rowsChanged();
}

juce::File FolderTree::getDirectory() const
{
    return root != nullptr ? root->file : juce::File();
}

void FolderTree::refresh()
{
    if (root == nullptr)
        return;

    // The root and the open folders below it that were read before are read again.
    std::vector<Node*> folders { root.get() };

    // Walks by index because push_back may reallocate the vector, which would invalidate an
    // iterator; open folders found along the way are visited in the same loop.
    for (size_t i = 0; i < folders.size(); ++i)
    {
        auto& folder = *folders[i];

        // startScan cancels any running scan and sets a new generation, so entries merged under
        // the old one but missing from the new read are removed when the new read ends.
        if (folder.listed || folder.scan != nullptr)
            startScan (folder);

        for (auto& child : folder.children)
            if (child->isFolder && child->isOpen)
                folders.push_back (child.get());
    }
}

void FolderTree::clear()
{
    if (root == nullptr)
        return;

    cancelScans (*root);
    root.reset();
    rowsChanged();
}

void FolderTree::setSearchText (const juce::String& text)
{
    if (text == searchText)
        return;

    searchText = text;
    // A new generation makes each node's cached match stale, so isShown works it out again only
    // for the nodes it is asked about.
    ++searchGeneration;
    rowsChanged();
}

void FolderTree::setOpen (Node& folder, bool shouldBeOpen)
{
    if (! folder.isFolder || folder.isOpen == shouldBeOpen || &folder == root.get())
        return;

    folder.isOpen = shouldBeOpen;

    // A folder that was read once is shown from what it already holds when it is opened again;
    // only refresh() reads it again.
    if (shouldBeOpen && ! folder.listed && folder.scan == nullptr)
        startScan (folder);

    rowsChanged();
}

//==============================================================================
FolderTree::Node* FolderTree::getRow (int row) const noexcept
{
    return juce::isPositiveAndBelow (row, (int) rows.size()) ? rows[(size_t) row] : nullptr;
}

int FolderTree::findRow (const Node* node) const noexcept
{
    if (node == nullptr)
        return -1;

    const auto found = std::find (rows.begin(), rows.end(), node);
    return found != rows.end() ? (int) std::distance (rows.begin(), found) : -1;
}

FolderTree::Node* FolderTree::findNode (const juce::File& file) const
{
    if (root == nullptr)
        return nullptr;

    const auto path = pathBelowRoot (file);
    Node* node = root.get();

    // A file on the way has no children, so findChild returns nullptr there and the walk stops;
    // for example, root /a and file /a/b/c walk from the root to b and then to c.
    for (const auto& name : path)
        if (node == nullptr || (node = findChild (*node, name)) == nullptr)
            return nullptr;

    // An empty path (the root itself, or a file outside it) finds nothing.
    return path.isEmpty() ? nullptr : node;
}

FolderTree::Search FolderTree::openTowards (const juce::File& file)
{
    if (root == nullptr)
        return {};

    const auto path = pathBelowRoot (file);
    Node* folder = root.get();
    Search result;
    bool opened = false;

    for (int i = 0; i < path.size(); ++i)
    {
        // The root is already open, so only deeper folders are opened here, and a folder never
        // read starts its scan.
        if (! folder->isOpen)
        {
            folder->isOpen = true;
            opened = true;

            if (! folder->listed && folder->scan == nullptr)
                startScan (*folder);
        }

        auto* child = findChild (*folder, path[i]);

        if (child == nullptr)
        {
            // Not found: the caller should try again only while this folder is still being read;
            // once it is listed, the entry is not there.
            result.stillListing = folder->scan != nullptr;
            break;
        }

        if (i == path.size() - 1)
        {
            result.node = child;
            break;
        }

        // A file where a folder was expected ends the search with an empty result.
        if (! child->isFolder)
            break;

        folder = child;
    }

    // Rows change only when a folder was opened; finding a node alone leaves them as they were.
    if (opened)
        rowsChanged();

    return result;
}

bool FolderTree::isStillLoading() const noexcept
{
    return root != nullptr && root->scan != nullptr;
}

void FolderTree::addListener (Listener* listener)
{
    // A null listener or one already added is ignored.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void FolderTree::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

int FolderTree::getNumFiles() const noexcept
{
    if (root == nullptr)
        return 0;

    return (int) std::count_if (rows.begin(), rows.end(), [] (const Node* node)
                                { return node->depth == 0; });
}

//==============================================================================
void FolderTree::handleAsyncUpdate()
{
    bool changed = false;
    size_t budget = entriesPerUpdate;

    // A copy: taking the last batch ends a scan and removes its node from the list.
    const auto folders = scanning;

    for (auto* folder : folders)
        if (std::find (scanning.begin(), scanning.end(), folder) != scanning.end())
            takeBatches (*folder, budget, changed);

    if (changed)
        rowsChanged();
}

void FolderTree::takeBatches (Node& folder, size_t& budget, bool& changed)
{
    auto batch = folder.scan->take (budget);
    // One budget of 512 is shared by all folders per message; with none left, take(0) still
    // reports a finished empty scan as its last batch.
    budget -= juce::jmin (budget, batch.entries.size());

    // For example, 1300 ready entries arrive as 512, 512 and 276 over three messages.
    if (batch.moreReady)
        triggerAsyncUpdate(); // the rest comes with the next message

    if (! batch.entries.empty())
    {
        mergeEntries (folder, std::move (batch.entries));
        changed = true;
    }

    if (! batch.isLast)
        return;

    // The folder is read to its end: what this read did not see is gone from disk.
    removeUnseen (folder);
    folder.listed = true;
    // A cut folder keeps what it listed; wasCut tells the user that some entries are left out.
    folder.cut = folder.scan->wasCut();
    folder.scan.reset();
    scanning.erase (std::remove (scanning.begin(), scanning.end(), &folder), scanning.end());
    changed = true;
}

void FolderTree::mergeEntries (Node& folder, std::vector<FolderEntry>&& entries)
{
    // Both lists are in listing order: one pass merges them, keeping the nodes that are
    // listed already (and so their open state and entries).
    auto& existing = folder.children;
    std::vector<std::unique_ptr<Node>> merged;
    merged.reserve (existing.size() + entries.size());
    size_t next = 0;

    for (auto& entry : entries)
    {
        // Existing nodes that sort before this entry are kept as they are; whether they are still
        // on disk is decided by removeUnseen when the read ends.
        while (next < existing.size() && nodeBefore (*existing[next], entry))
            merged.push_back (std::move (existing[next++]));

        // A name the folder gave twice while it changed is listed once.
        if (! merged.empty() && merged.back()->name == entry.name && merged.back()->sortKey == entry.sortKey)
            continue;

        if (next < existing.size() && existing[next]->name == entry.name)
        {
            auto& known = existing[next];

            // Same name and same kind: the node is kept with its open state and children and
            // marked as seen by this scan; for example, existing [a, c] and entries [b, c] give a,
            // a new b, and the old c.
            if (known->isFolder == entry.isFolder)
            {
                known->seenGeneration = folder.scanGeneration;
                merged.push_back (std::move (known));
                ++next;
                continue;
            }

            // A file became a folder of the same name, or the other way round.
            cancelScans (*known);
            // The old node is left behind in existing and freed when merged replaces it, after its
            // scans were cancelled.
            ++next;
        }

        merged.push_back (makeNode (folder, std::move (entry)));
    }

    while (next < existing.size())
        merged.push_back (std::move (existing[next++]));

    existing = std::move (merged);
}

void FolderTree::removeUnseen (Node& folder)
{
    auto& children = folder.children;

    // Scans are cancelled first so scanning keeps no pointer to a node that is about to be freed.
    for (auto& child : children)
        if (child->seenGeneration != folder.scanGeneration)
            cancelScans (*child);

    children.erase (std::remove_if (children.begin(), children.end(), [&folder] (const std::unique_ptr<Node>& child)
                                    { return child->seenGeneration != folder.scanGeneration; }),
                    children.end());
}

std::unique_ptr<FolderTree::Node> FolderTree::makeNode (Node& parent, FolderEntry&& entry) const
{
    auto node = std::make_unique<Node>();
    node->file = std::move (entry.file);
    node->name = std::move (entry.name);
    node->sortKey = std::move (entry.sortKey);
    node->parent = &parent;
    node->depth = parent.depth + 1;
    node->isFolder = entry.isFolder;
    // A new node counts as seen by the scan that produced it.
    node->seenGeneration = parent.scanGeneration;
    return node;
}

//==============================================================================
void FolderTree::startScan (Node& folder)
{
    if (folder.scan != nullptr)
        folder.scan->cancel();
    else
        scanning.push_back (&folder);

    // Generations start at 1, so a node's initial 0 never matches a real scan.
    folder.scanGeneration = ++lastGeneration;
    folder.scan = std::make_shared<FolderScan> (folder.file, listsFile, maximumEntries);
    queue.add (folder.scan);
}

void FolderTree::cancelScans (Node& node)
{
    if (node.scan != nullptr)
    {
        node.scan->cancel();
        node.scan.reset();
        scanning.erase (std::remove (scanning.begin(), scanning.end(), &node), scanning.end());
    }

    // Only folders can have scans or children to cancel.
    for (auto& child : node.children)
        if (child->isFolder)
            cancelScans (*child);
}

FolderTree::Node* FolderTree::findChild (const Node& folder, const juce::String& name) const
{
    // The children are in key order; every name with the same key (the same letters in any
    // case) sits in one run. The exact name wins; else the first that names the same file.
    const auto key = listingSortKey (name);
    const auto& children = folder.children;
    auto candidate = std::lower_bound (children.begin(), children.end(), key, [] (const std::unique_ptr<Node>& child, const std::string& wanted)
                                       { return child->sortKey < wanted; });

    Node* sameFileNode = nullptr;
    const auto wantedFile = entryOf (folder.file, name);

    for (; candidate != children.end() && (*candidate)->sortKey == key; ++candidate)
    {
        if ((*candidate)->name == name)
            return candidate->get();

        // On a case-insensitive file system, Readme and README share a key, and sameFile can match
        // them though the names differ.
        if (sameFileNode == nullptr && sameFile ((*candidate)->file, wantedFile))
            sameFileNode = candidate->get();
    }

    return sameFileNode;
}

juce::StringArray FolderTree::pathBelowRoot (const juce::File& file) const
{
    if (root == nullptr || ! isBelowFolder (file, root->file))
        return {};

    auto rootPath = root->file.getFullPathName();

    if (! rootPath.endsWithChar (juce::File::getSeparatorChar()))
        rootPath << juce::File::getSeparatorChar();

    // isBelowFolder has checked the prefix, so cutting its length leaves the names below the root;
    // for root /music and /music/a/b.wav that is a and b.wav, and empty tokens from doubled
    // separators are dropped.
    auto names = juce::StringArray::fromTokens (file.getFullPathName().substring (rootPath.length()), juce::File::getSeparatorString(), {});
    names.removeEmptyStrings();
    return names;
}

//==============================================================================
bool FolderTree::isShown (Node& node) const
{
    // Folders are always shown so that matching files below them stay reachable.
    if (node.isFolder || searchText.isEmpty())
        return true;

    // Worked out once per search and entry.
    if (node.searchGeneration != searchGeneration)
    {
        node.matchesSearch = node.name.containsIgnoreCase (searchText);
        node.searchGeneration = searchGeneration;
    }

    return node.matchesSearch;
}

void FolderTree::appendRows (Node& folder)
{
    for (auto& child : folder.children)
    {
        if (! isShown (*child))
            continue;

        rows.push_back (child.get());

        // Children of a closed folder stay in the tree but make no rows.
        if (child->isFolder && child->isOpen)
            appendRows (*child);
    }
}

void FolderTree::rowsChanged()
{
    // The rows are rebuilt whole from the open folders on each change.
    rows.clear();

    if (root != nullptr)
        appendRows (*root);

    // A copy: a listener may come or go while it is told.
    const auto toTell = listeners;

    for (auto* listener : toTell)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->folderTreeChanged();
}
