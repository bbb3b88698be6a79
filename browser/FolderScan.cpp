#include "browser/FolderScan.h"

#include "services/UntrustedText.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if JUCE_WINDOWS
    #error "FolderScan reads folders through POSIX; this platform needs its own reader."
#endif

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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
struct FolderScan::Directory
{
    explicit Directory (const juce::File& folder)
        : stream (::opendir (folder.getFullPathName().toRawUTF8()))
    {
    }

    ~Directory()
    {
        if (stream != nullptr)
            ::closedir (stream);
    }

    /** Whether the entry is a folder; a link counts as what it points to. */
    bool isFolder (const dirent& entry) const
    {
        if (entry.d_type == DT_DIR)
            return true;

        if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
            return false;

        struct stat info;
        return ::fstatat (::dirfd (stream), entry.d_name, &info, 0) == 0 && S_ISDIR (info.st_mode);
    }

    DIR* const stream;

    JUCE_DECLARE_NON_COPYABLE (Directory)
};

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
        directory = std::make_unique<Directory> (folder);
    }

    std::vector<FolderEntry> slice;
    bool atEnd = directory->stream == nullptr;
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

        // The end of the folder and a failed read both end the listing.
        const auto* entry = ::readdir (directory->stream);

        if (entry == nullptr)
        {
            atEnd = true;
            break;
        }

        // Hidden entries, "." and ".." all start with a dot.
        const char* const name = entry->d_name;

        if (name[0] == '.')
            continue;

        const auto length = std::strlen (name);

        if (! isValidUtf8 (name, length))
            continue;

        const bool isFolder = directory->isFolder (*entry);
        auto text = juce::String::fromUTF8 (name, (int) length);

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
