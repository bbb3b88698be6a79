#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** Looking for a block's file that is not where a project or preset says it is: the project
    came from another machine or user account, or the file was moved.

    Three steps of growing cost: the same path under the current user's profile folder, the
    TONE3000 library by the numbers a downloaded capture carries in its path, and a bounded
    walk of given folders. A candidate counts only with the expected size and content hash,
    where those are known. Folders are read through FolderListing, which passes by names that
    are not well-formed UTF-8. Runs on the caller's thread (the thread that restores a state, or
    the relink worker); nothing is shared between calls.
*/

/** The most files one call of findMissingFile() looks at over all its search folders, plus
    one: the walk ends at the file that brings this count to 0. */
inline constexpr int missingFileSearchBudget = 50000;

/** The path `path` moved into the current user's profile folder: the components after the
    user name that follows a users folder ("Users" in any letter case, or "home" exactly) as
    component 0 or, with at least four components, component 1. So "C:\Users\bob\Music\x.nam"
    and "/home/bob/Music/x.nam" both become "<profile>/Music/x.nam". An empty text for any
    other path or when the platform names no profile folder. */
[[nodiscard]] juce::String remapUserFolder (const juce::String& path);

/** Walks the visible files below `folder` (hidden files and folders are skipped) for one named
    `fileName` (letter case ignored) that fileMatches() the size and hash. Each file walked
    lowers `budget` by one; the walk ends without looking at the file that brings it to 0 or
    below. Links to folders are followed, but no folder is walked twice, so a link loop ends;
    names that are not well-formed UTF-8 are passed by (FolderListing). An empty file when
    nothing fits or `folder` is not an existing folder. */
[[nodiscard]] juce::File searchFolderForFile (const juce::File& folder,
                                              const juce::String& fileName,
                                              juce::int64 expectedSize,
                                              const juce::String& expectedHash,
                                              int& budget);

/** The file that `wantedPath` names, found elsewhere: under the current profile
    (remapUserFolder()), then in the TONE3000 library by its tone and model numbers (titles and
    names may have changed; ".part" files never count), then by name below `searchFolders` in
    order, all of them sharing one budget of missingFileSearchBudget. `expectedSize` 0 accepts
    any size and an empty `expectedHash` any content. Returns an empty file when nothing fits.
    Caller's thread; lists folders and may hash candidate files. */
[[nodiscard]] juce::File findMissingFile (const juce::String& wantedPath,
                                          juce::int64 expectedSize,
                                          const juce::String& expectedHash,
                                          const juce::StringArray& searchFolders);

/** One file that a restore looks for: the path a document names, its size in bytes (0: any
    size) and its SHA-256 as lower-case hexadecimal text (empty: any content). */
struct WantedFile
{
    juce::String path;
    juce::int64 size = 0;
    juce::String hash;
};

/** Looks for several files at once, as findMissingFile() looks for one: each first under the
    current profile and in the TONE3000 library, then every file still missing in a single walk
    of `searchFolders` that compares each file it passes with all of them. The walk shares
    `budget` (lowered by one per file walked, as in searchFolderForFile()) and ends when the
    budget is spent or nothing is missing any more, so a restore with many missing files costs
    no more than one with a single one. A file that several wanted files could be is hashed once.
    Returns one file per wanted file, in order; an empty file where nothing fits.

    `stop` (when given) may be raised on another thread: the search then ends at the next file
    or folder it would look at, and what it found until then is returned. Caller's thread;
    lists folders and may hash candidate files. */
[[nodiscard]] std::vector<juce::File> findMissingFiles (const std::vector<WantedFile>& wanted,
                                                        const juce::StringArray& searchFolders,
                                                        int& budget,
                                                        const std::atomic<bool>* stop = nullptr);
