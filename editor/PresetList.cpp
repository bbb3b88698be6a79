#include "editor/PresetList.h"

#include "browser/PathCompare.h"
#include "services/FolderListing.h"
#include "services/Translation.h"

#include <algorithm>
#include <set>

juce::String PresetList::extension()
{
    return "krag";
}

namespace
{
/** One entry of a folder being searched, with the key that places it in the menu's order. */
struct SearchEntry
{
    juce::String key;
    juce::File file;
    bool isFolder = false;
};

/** A folder read whole, its entries in the menu's order, and how far the search has taken them. */
struct SearchLevel
{
    std::vector<SearchEntry> entries;
    size_t next = 0;
    int depth = 0;
};
} // namespace

PresetList::Found PresetList::search (const juce::File& folder, const std::function<bool()>& shouldStop, const std::function<void (const juce::File&)>& onFound)
{
    Found found;

    if (! folder.isDirectory())
        return found;

    std::vector<SearchLevel> levels;
    std::set<FolderListing::Identity> searched;
    int entries = 0;
    const auto stopped = [&shouldStop]
    { return shouldStop && shouldStop(); };

    // Reads a folder whole, as far as the bound allows, and takes it up next.
    const auto enter = [&] (const juce::File& next, int depth)
    {
        // Listed through the checked listing; the extension is compared in any letter case.
        FolderListing listing (next);

        // A folder reached twice (through a link) is searched once: links cannot loop.
        if (const auto& identity = listing.identity(); ! identity.has_value() || ! searched.insert (*identity).second)
            return;

        SearchLevel level;
        level.depth = depth;

        for (;;)
        {
            const auto entry = listing.readOne();

            if (listing.isAtEnd() || stopped())
                break;

            // An entry passed by for its name counts too: the bound holds whatever the folder holds.
            if (++entries > maximumEntriesSearched)
            {
                // The search ends with what this folder gave so far; the rest of the folders
                // it came through would sort after the entries it could not read.
                found.wholeTree = false;
                levels.clear();
                break;
            }

            if (! entry.has_value())
                continue;

            // A folder's entries sort as its path with a separator after it.
            const auto key = sortKey (entry->name) + (entry->isFolder ? "\\" : "");
            level.entries.push_back ({ key, listing.fileOf (*entry), entry->isFolder });
        }

        std::stable_sort (level.entries.begin(), level.entries.end(), [] (const SearchEntry& a, const SearchEntry& b)
                          { return a.key.compare (b.key) < 0; });
        levels.push_back (std::move (level));
    };

    enter (folder, 0);

    while (! levels.empty() && ! stopped())
    {
        auto& level = levels.back();

        if (level.next == level.entries.size())
        {
            levels.pop_back();
            continue;
        }

        const auto entry = level.entries[level.next++];

        if (entry.isFolder)
        {
            if (level.depth < maximumDepth && found.wholeTree)
                enter (entry.file, level.depth + 1);
        }
        else if (entry.file.getFileExtension().equalsIgnoreCase ("." + extension()))
        {
            found.files.push_back (entry.file);

            if (onFound)
                onFound (entry.file);
        }
    }

    if (stopped())
        found.wholeTree = false;

    sort (found.files);
    return found;
}

std::vector<juce::File> PresetList::find (const juce::File& folder, const std::function<bool()>& shouldStop, const std::function<void (const juce::File&)>& onFound)
{
    return search (folder, shouldStop, onFound).files;
}

void PresetList::sort (std::vector<juce::File>& files)
{
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                      { return sortKey (a.getFullPathName()).compare (sortKey (b.getFullPathName())) < 0; });
}

juce::String PresetList::sortKey (const juce::String& path)
{
    juce::String key;
    key.preallocateBytes (path.getNumBytesAsUTF8() + 4);

    for (auto character : path)
    {
        if (character == '/')
            character = '\\';
        else if (character >= 'a' && character <= 'z')
            character = character - 'a' + 'A';

        key << juce::String::charToString (character);
    }

    return key;
}

bool PresetList::isSamePath (const juce::String& a, const juce::String& b)
{
    return pathsIgnoreCase ? a.equalsIgnoreCase (b) : a == b;
}

juce::String PresetList::entryText (const juce::File& folder, const juce::File& file)
{
    auto relative = file.getRelativePathFrom (folder);

    if (const int dot = relative.lastIndexOfChar ('.'); dot >= 0)
        relative = relative.substring (0, dot);

    return relative.replaceCharacter ('\\', '/').replace ("/", " / ");
}

juce::String PresetList::buttonText (const juce::String& presetPath)
{
    const auto diamond = juce::String::fromUTF8 ("◆ ");

    if (! juce::File::isAbsolutePath (presetPath))
        return diamond + i18n::tr ("Presets");

    auto name = juce::File (presetPath).getFileName();

    if (const int dot = name.lastIndexOfChar ('.'); dot >= 0)
        name = name.substring (0, dot);

    return diamond + name;
}

juce::File PresetList::withPresetExtension (const juce::File& chosen)
{
    const auto name = chosen.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? name.substring (0, dot) : name;
    return chosen.getSiblingFile (stem + "." + extension());
}
