#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The preset files of the preset folder as the presets menu offers them, and the texts and
    names that go with presets. Preset files end in ".krag" in any letter case. Any thread;
    find() reads the disk and belongs on a worker (PresetScanner).
*/
struct PresetList
{
    /** The most presets the menu lists. */
    static constexpr int maximumEntries = 80;

    /** The deepest folder level below the preset folder that find() searches. */
    static constexpr int maximumDepth = 8;

    /** The most folder entries (files and folders) one find() takes, in the menu's order; a
        bigger tree is searched only that far. */
    static constexpr int maximumEntriesSearched = 20000;

    /** The most entries of one folder that find() reads to put them in the menu's order; a
        larger folder is not searched. */
    static constexpr int maximumEntriesOrdered = 200000;

    /** The preset files' extension without its dot: "krag". */
    [[nodiscard]] static juce::String extension();

    /** What a search of the preset folder found. */
    struct Found
    {
        std::vector<juce::File> files; ///< the preset files found, sorted by sortKey()
        bool wholeTree = true;         ///< false when the search stopped at maximumEntriesSearched
    };

    /** Every preset file (hidden ones too) in `folder` and its subfolders down to maximumDepth
        levels, sorted by sortKey(); empty when the folder is missing. Links to folders are
        followed, but no folder is searched twice, so a link that points back up ends there.
        Names that are not well-formed UTF-8 are passed by (FolderListing), though they count
        as entries.

        The tree is searched in the menu's order: each folder is read whole, then its entries
        are taken by sortKey(), a subfolder's entries where its path sorts. A tree of more than
        maximumEntriesSearched entries is searched that far: the folder in which the bound is
        reached is still read to its end (up to maximumEntriesOrdered entries, else it gives
        nothing), and only its first entries by the menu's order are taken, as many as the bound
        leaves room for, up to the first subfolder among them. What is found then are the first
        presets of the tree by the menu's order, with none missing between them, and wholeTree
        is false. Stops as soon as `shouldStop` says so. `onFound` hears of each preset file as
        it is found, on the calling thread. */
    [[nodiscard]] static Found search (const juce::File& folder,
                                       const std::function<bool()>& shouldStop = {},
                                       const std::function<void (const juce::File&)>& onFound = {});

    /** The files of search(). */
    [[nodiscard]] static std::vector<juce::File> find (const juce::File& folder,
                                                       const std::function<bool()>& shouldStop = {},
                                                       const std::function<void (const juce::File&)>& onFound = {});

    /** Sorts preset files into the menu's order (sortKey()). */
    static void sort (std::vector<juce::File>& files);

    /** The order of the list: the full path with its separators as "\" and the letters a to z
        in capitals, compared by character code; a path that begins another comes first. */
    [[nodiscard]] static juce::String sortKey (const juce::String& path);

    /** Whether two paths name the same preset, the platform's way: on Linux file names that
        differ in letter case are different files. */
    [[nodiscard]] static bool isSamePath (const juce::String& a, const juce::String& b);

    /** A menu entry's text: the path below `folder` without its last extension, with " / "
        between folders ("Live / Crunch.alt"). */
    [[nodiscard]] static juce::String entryText (const juce::File& folder, const juce::File& file);

    /** The presets button's text: "◆ " and the current preset's file name without extension,
        or "◆ " and the translated "Presets" when `presetPath` is not an absolute path. */
    [[nodiscard]] static juce::String buttonText (const juce::String& presetPath);

    /** The file a save goes to: `chosen` with its extension (from the name's last ".") made
        ".krag", or ".krag" appended to a name without one. */
    [[nodiscard]] static juce::File withPresetExtension (const juce::File& chosen);
};
