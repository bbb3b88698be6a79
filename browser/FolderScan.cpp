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
// The key is a row of 24-bit units, written as three bytes each, so that comparing keys
// bytewise compares the units in turn. The ranges keep the classes apart.
constexpr juce::uint32 spaceUnit = 0x000001;  // a run of white space
constexpr juce::uint32 otherBase = 0x000002;  // + the code point of punctuation and the like
constexpr juce::uint32 numberBase = 0x200000; // a run of digits: the base, its length, its digits
constexpr juce::uint32 letterBase = 0x300000; // + the upper-case code point of a letter

// A slice gives the thread back after this long, however many entries it has read.
constexpr double maximumSliceMilliseconds = 8.0;

void appendUnit (std::string& key, juce::uint32 unit)
{
    key.push_back ((char) ((unit >> 16) & 0xff));
    key.push_back ((char) ((unit >> 8) & 0xff));
    key.push_back ((char) (unit & 0xff));
}

bool isAsciiDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

bool sortsBefore (const FolderEntry& a, const FolderEntry& b) noexcept
{
    return listsBefore (a.sortKey, a.name, b.sortKey, b.name);
}
} // namespace

std::string listingSortKey (const juce::String& name)
{
    std::string key;
    key.reserve ((size_t) name.length() * 3 + 6);

    auto text = name.getCharPointer();

    while (! text.isEmpty())
    {
        const auto c = *text;

        if (isAsciiDigit (c))
        {
            // Leading zeros do not count: "007" and "7" share a key and fall back to the name.
            while (*text == '0')
                ++text;

            auto digits = text;
            juce::uint32 length = 0;

            while (isAsciiDigit (*digits))
            {
                ++digits;
                ++length;
            }

            appendUnit (key, numberBase);
            appendUnit (key, numberBase + juce::jmin (length, (juce::uint32) 0xffff));

            for (; text != digits; ++text)
                appendUnit (key, numberBase + (juce::uint32) (*text - '0'));

            continue;
        }

        if (juce::CharacterFunctions::isWhitespace (c))
        {
            appendUnit (key, spaceUnit);
            text = text.findEndOfWhitespace();
            continue;
        }

        if (juce::CharacterFunctions::isLetter (c))
            appendUnit (key, letterBase + (juce::uint32) juce::CharacterFunctions::toUpperCase (c));
        else
            appendUnit (key, otherBase + (juce::uint32) juce::jmin ((juce::uint32) c, (juce::uint32) 0x10ffff));

        ++text;
    }

    return key;
}

juce::File entryOf (const juce::File& folder, const juce::String& name)
{
    auto path = folder.getFullPathName();

    if (! path.endsWithChar (juce::File::getSeparatorChar()))
        path << juce::File::getSeparatorChar();

    return juce::File (path + name);
}

bool listsBefore (const std::string& keyA, const juce::String& nameA, const std::string& keyB, const juce::String& nameB) noexcept
{
    if (const int order = keyA.compare (keyB); order != 0)
        return order < 0;

    // UTF-8 keeps the order of code points bytewise.
    return std::strcmp (nameA.toRawUTF8(), nameB.toRawUTF8()) < 0;
}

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
