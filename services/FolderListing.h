#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

/** The entry `name` of `folder`. File::getChildFile() would read a name such as "~take.nam"
    as a path of its own; a listed name is only ever a name. Any thread; allocates. */
[[nodiscard]] juce::File entryOf (const juce::File& folder, const juce::String& name);

//==============================================================================
/** The one way the program reads the entries of a folder that the user, a document or a
    download named.

    Names come straight from the system (opendir/readdir) and are checked before any text is
    made of them: a name that is not well-formed UTF-8 (common in archives made on other
    systems) is passed by, as are "." and "..". The framework's directory iterators, as JUCE
    ships them, make text of every name unchecked and write past the end of a buffer on such
    names; the program's copy of them is mended (its file choosers list through it), but its
    own listings of the user's folders go through this class alone.

    An entry is a folder when it is one after following symbolic links; everything else (a
    file, a link that points nowhere, a pipe) counts as a file, as in the framework's listings.
    The kind comes from the directory entry itself where the file system gives it, otherwise
    from one stat() per entry. Entries come in the order the system gives them. A folder that
    cannot be opened lists nothing.

    Not recursive: a walk opens one listing per folder and decides itself how deep it goes and
    how it stops at links that loop (identity() tells two ways to one folder apart).

    Threading: one thread at a time; the listing reads the disk, so it belongs on a worker or
    on a thread that may wait for the disk. Destroyed on any thread.
*/
class FolderListing
{
public:
    /** Whether names starting with a dot are listed. */
    enum class Hidden
    {
        list,
        skip
    };

    /** One entry of the folder. */
    struct Entry
    {
        juce::String name;     ///< the name in its folder: well-formed UTF-8, no separator
        bool isFolder = false; ///< a folder, or a link to one
    };

    /** Where a folder lives on the disk: two paths with the same identity reach one folder. */
    using Identity = std::pair<juce::uint64, juce::uint64>; // device, inode

    /** Opens `folder` for reading; hidden entries are passed by with Hidden::skip. Reads the
        disk. */
    explicit FolderListing (const juce::File& folder, Hidden hidden = Hidden::list);
    ~FolderListing();

    /** False when the folder could not be opened (missing, not a folder, no permission) or
        has been read to its end. */
    [[nodiscard]] bool isOpen() const noexcept;

    /** The folder itself on the disk, as it was when opened; nothing when it could not be
        opened. */
    [[nodiscard]] const std::optional<Identity>& identity() const noexcept { return folderIdentity; }

    /** The next listed entry; nothing once the folder is read to its end or a read fails.
        Entries passed by are read on the way. Allocates. */
    [[nodiscard]] std::optional<Entry> next();

    /** Reads exactly one entry of the folder ("." and ".." aside): the entry when it is listed,
        nothing when it was passed by or the folder is at its end (isAtEnd() tells which). For
        readers that bound their work by the entries they read, whatever those hold.
        Allocates. */
    [[nodiscard]] std::optional<Entry> readOne();

    /** True once the folder is read to its end, a read failed or it could not be opened. */
    [[nodiscard]] bool isAtEnd() const noexcept { return atEnd; }

    /** The file of an entry of this folder (entryOf()). Allocates. */
    [[nodiscard]] juce::File fileOf (const Entry& entry) const;

    /** The folder listed. */
    [[nodiscard]] const juce::File& getFolder() const noexcept { return folder; }

private:
    struct Stream;

    const juce::File folder;
    const Hidden hidden;
    std::unique_ptr<Stream> stream; // closed at the end, so a walk holds only the folders it is in
    std::optional<Identity> folderIdentity;
    bool atEnd = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderListing)
};
