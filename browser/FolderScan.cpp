#include "browser/FolderScan.h"

#include <algorithm>
#include <iterator>

namespace
{
// A slice gives the thread back after this long, however many entries it has read.
constexpr double maximumSliceMilliseconds = 8.0;

bool sortsBefore (const FolderEntry& a, const FolderEntry& b) noexcept
{
    return listsBefore (a.sortKey, a.name, b.sortKey, b.name);
}
} // namespace

//==============================================================================
FolderScan::FolderScan (const juce::File& folderToList, FileTest fileTest, size_t maximum)
    : folder (folderToList)
    , listsFile (std::move (fileTest))
    , maximumEntries (maximum)
{
}

FolderScan::~FolderScan() = default;

bool FolderScan::scanSlice (int maxEntries)
{
    if (finished)
        return false;

    if (! opened)
    {
        // Opened here, on the scan thread: a slow disk keeps only this thread waiting.
        opened = true;
        directory = std::make_unique<FolderListing> (folder, FolderListing::Hidden::skip);
    }

    std::vector<FolderEntry> slice;
    bool atEnd = directory->isAtEnd();
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int read = 0; ! atEnd && read < maxEntries; ++read)
    {
        if (cancelled)
        {
            atEnd = true;
            break;
        }

        if ((read & 31) == 31 && juce::Time::getMillisecondCounterHiRes() - started > maximumSliceMilliseconds)
            break;

        // One directory entry per step, so that a slice stays bounded whatever the folder holds.
        auto entry = directory->readOne();

        if (! entry.has_value())
        {
            atEnd = directory->isAtEnd();
            continue;
        }

        const bool isFolder = entry->isFolder;
        auto text = std::move (entry->name);

        if (! isFolder && ! listsFile (text))
            continue;

        if (listedCount >= maximumEntries)
        {
            cut = true;
            atEnd = true;
            break;
        }

        // The key and the path are made here, so the message thread only files the entry.
        ++listedCount;
        auto key = listingSortKey (text);
        auto file = entryOf (folder, text);
        slice.push_back ({ std::move (text), std::move (key), std::move (file), isFolder });
    }

    // One sort per slice; publish() merges the sorted slice into what is ready.
    std::sort (slice.begin(), slice.end(), sortsBefore);

    if (atEnd)
        directory.reset();

    publish (std::move (slice), atEnd);

    if (atEnd)
        finished = true;

    return ! atEnd;
}

void FolderScan::publish (std::vector<FolderEntry>&& sortedSlice, bool isLast)
{
    const juce::ScopedLock scope (readyLock);

    if (ready.empty())
    {
        ready = std::move (sortedSlice);
    }
    else if (! sortedSlice.empty())
    {
        std::vector<FolderEntry> merged;
        merged.reserve (ready.size() + sortedSlice.size());
        std::merge (std::make_move_iterator (ready.begin()),
                    std::make_move_iterator (ready.end()),
                    std::make_move_iterator (sortedSlice.begin()),
                    std::make_move_iterator (sortedSlice.end()),
                    std::back_inserter (merged),
                    sortsBefore);
        ready = std::move (merged);
    }

    lastIsReady = lastIsReady || isLast;
}

FolderScan::Batch FolderScan::take (size_t maxEntries)
{
    Batch batch;
    const juce::ScopedLock scope (readyLock);

    if (ready.size() <= maxEntries)
    {
        batch.entries = std::move (ready);
        ready.clear();
    }
    else
    {
        // The rest stays sorted, and later slices merge into it as before.
        const auto firstKept = ready.begin() + (std::ptrdiff_t) maxEntries;
        batch.entries.assign (std::make_move_iterator (ready.begin()), std::make_move_iterator (firstKept));
        ready.erase (ready.begin(), firstKept);
    }

    batch.moreReady = ! ready.empty();
    batch.isLast = lastIsReady && ready.empty();
    return batch;
}
