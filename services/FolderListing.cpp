/*
 * Reads a folder's entries through POSIX opendir and readdir. The listing owns a Stream that holds
 * the directory handle, and it records the opened folder's device and inode. It closes the stream
 * as soon as a read reaches the end or fails. readOne() consumes one raw entry per call and drops
 * ".", "..", dot names when asked, and names that are not valid UTF-8. next() repeats it until an
 * entry comes or the folder ends.
 */
#include "services/FolderListing.h"

#include "services/UntrustedText.h"

#include <cstring>

#if JUCE_WINDOWS
    #error "FolderListing reads folders through POSIX; this platform needs its own reader."
#endif

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

juce::File entryOf (const juce::File& folder, const juce::String& name)
{
    auto path = folder.getFullPathName();

    // Joins by text with one separator, so "~take.nam" in "/a" gives "/a/~take.nam", and a folder
    // path that already ends in "/" gets no second separator.
    if (! path.endsWithChar (juce::File::getSeparatorChar()))
        path << juce::File::getSeparatorChar();

    return juce::File (path + name);
}

//==============================================================================
struct FolderListing::Stream
{
    explicit Stream (const juce::File& folder)
        : handle (::opendir (folder.getFullPathName().toRawUTF8()))
    {
    }

    ~Stream()
    {
        if (handle != nullptr)
            ::closedir (handle);
    }

    /** Whether the entry is a folder; a link counts as what it points to. */
    bool isFolder (const dirent& entry) const
    {
        if (entry.d_type == DT_DIR)
            return true;

        // Other known kinds are treated as files with no system call, while an unknown kind or a
        // link needs the stat below.
        if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
            return false;

        struct stat info;
        // A flag of 0 follows links, relative to the open directory. A link that points nowhere
        // fails and counts as a file.
        return ::fstatat (::dirfd (handle), entry.d_name, &info, 0) == 0 && S_ISDIR (info.st_mode);
    }

    DIR* const handle;

    JUCE_DECLARE_NON_COPYABLE (Stream)
};

//==============================================================================
FolderListing::FolderListing (const juce::File& folderToList, Hidden hiddenEntries)
    : folder (folderToList)
    , hidden (hiddenEntries)
{
    // An empty path opens nothing, so the listing starts at its end.
    if (folder.getFullPathName().isNotEmpty())
        stream = std::make_unique<Stream> (folder);

    struct stat info;

    if (isOpen() && ::fstat (::dirfd (stream->handle), &info) == 0)
        folderIdentity = Identity { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };

    atEnd = ! isOpen();
}

FolderListing::~FolderListing() = default;

bool FolderListing::isOpen() const noexcept
{
    return stream != nullptr && stream->handle != nullptr;
}

std::optional<FolderListing::Entry> FolderListing::next()
{
    while (! atEnd)
        if (auto entry = readOne())
            return entry;

    return std::nullopt;
}

std::optional<FolderListing::Entry> FolderListing::readOne()
{
    if (atEnd)
        return std::nullopt;

    const dirent* entry = nullptr;

    // "." and ".." name no entry of their own and are never counted.
    do
    {
        // The end of the folder and a failed read both end the listing.
        entry = ::readdir (stream->handle);

        if (entry == nullptr)
        {
            atEnd = true;
            stream.reset();
            return std::nullopt;
        }
    } while (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0);

    const char* const name = entry->d_name;

    // A skipped name leaves atEnd false, so next() reads on.
    if (hidden == Hidden::skip && name[0] == '.')
        return std::nullopt;

    // Checked before any text is made of it: the framework's UTF-8 code trusts its input.
    const auto length = std::strlen (name);

    if (! isValidUtf8 (name, length))
        return std::nullopt;

    return Entry { juce::String::fromUTF8 (name, (int) length), stream->isFolder (*entry) };
}

juce::File FolderListing::fileOf (const Entry& entry) const
{
    return entryOf (folder, entry.name);
}
