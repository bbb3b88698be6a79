#include "editor/PresetList.h"

#include "browser/PathCompare.h"
#include "services/FolderListing.h"
#include "services/Translation.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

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
    juce::String name;
    bool isFolder = false;
};

/** The menu's order of a folder's entries; names of one key (they differ in letter case
    only) by their bytes, so that every disk gives the same order. */
bool sortsBefore (const SearchEntry& a, const SearchEntry& b)
{
    if (const int byKey = a.key.compare (b.key); byKey != 0)
        return byKey < 0;

    return a.name.compare (b.name) < 0;
}

/** The first entries of a folder by the menu's order, at most `room` of them, however many
    the folder holds: once full, the entries are kept as a heap whose top is the last one. */
class FirstEntries
{
public:
    explicit FirstEntries (size_t roomForEntries)
        : room (roomForEntries)
    {
    }

    void add (SearchEntry entry)
    {
        if (entries.size() < room)
        {
            entries.push_back (std::move (entry));

            if (entries.size() == room)
                std::make_heap (entries.begin(), entries.end(), sortsBefore);

            return;
        }

        if (room == 0 || ! sortsBefore (entry, entries.front()))
            return;

        std::pop_heap (entries.begin(), entries.end(), sortsBefore);
        entries.back() = std::move (entry);
        std::push_heap (entries.begin(), entries.end(), sortsBefore);
    }

    /** The entries kept, in the menu's order. */
    [[nodiscard]] std::vector<SearchEntry> sorted() &&
    {
        std::sort (entries.begin(), entries.end(), sortsBefore);
        return std::move (entries);
    }

private:
    const size_t room;
    std::vector<SearchEntry> entries;
};

/** A folder read whole, its entries in the menu's order, and how far the search has taken them. */
struct SearchLevel
{
    juce::File folder;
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

    const auto presetEnding = "." + extension();
    std::vector<SearchLevel> levels;
    std::set<FolderListing::Identity> searched;
    int entries = 0;
    const auto stopped = [&shouldStop]
    { return shouldStop && shouldStop(); };

    // Reads a folder whole and takes it up next. A folder that holds more entries than the
    // bound leaves room for is read on to its end, keeping only its first entries by name:
    // what the search finds is then always the start of the menu's order, never a part of a
    // folder in the disk's order.
    const auto enter = [&] (const juce::File& next, int depth)
    {
        // Listed through the checked listing; the extension is compared in any letter case.
        FolderListing listing (next);

        // A folder reached twice (through a link) is searched once: links cannot loop.
        if (const auto& identity = listing.identity(); ! identity.has_value() || ! searched.insert (*identity).second)
            return;

        const int room = maximumEntriesSearched - entries;
        FirstEntries first ((size_t) room);
        int read = 0;
        bool readWhole = true;

        for (;;)
        {
            const auto entry = listing.readOne();

            if (listing.isAtEnd() || stopped())
                break;

            // An entry passed by for its name counts too: the bound holds whatever the folder holds.
            if (++read > maximumEntriesOrdered)
            {
                readWhole = false;
                break;
            }

            if (! entry.has_value())
                continue;

            // A folder's entries sort as its path with a separator after it.
            first.add ({ sortKey (entry->name) + (entry->isFolder ? "\\" : ""), entry->name, entry->isFolder });
        }

        entries += juce::jmin (read, room);

        if (read <= room)
        {
            levels.push_back ({ next, std::move (first).sorted(), 0, depth });
            return;
        }

        // The bound is reached here. The rest of the folders the search came through would
        // sort after this folder's entries; a folder too large to order gives none.
        found.wholeTree = false;
        levels.clear();

        if (readWhole)
            levels.push_back ({ next, std::move (first).sorted(), 0, depth });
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
            if (level.depth >= maximumDepth)
                continue;

            // Past the bound no folder is searched: what sorts after it would leave a gap.
            if (! found.wholeTree)
                break;

            enter (entryOf (level.folder, entry.name), level.depth + 1);
        }
        else if (entry.name.endsWithIgnoreCase (presetEnding))
        {
            // Taken in the menu's order: the list needs no sorting of its own.
            found.files.push_back (entryOf (level.folder, entry.name));

            if (onFound)
                onFound (found.files.back());
        }
    }

    if (stopped())
        found.wholeTree = false;

    return found;
}

std::vector<juce::File> PresetList::find (const juce::File& folder, const std::function<bool()>& shouldStop, const std::function<void (const juce::File&)>& onFound)
{
    return search (folder, shouldStop, onFound).files;
}

void PresetList::sort (std::vector<juce::File>& files)
{
    // Each key is made once, not at every comparison.
    std::vector<std::pair<juce::String, juce::File>> keyed;
    keyed.reserve (files.size());
    for (auto& file : files)
        keyed.emplace_back (sortKey (file.getFullPathName()), std::move (file));

    std::stable_sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b)
                      { return a.first.compare (b.first) < 0; });

    for (size_t i = 0; i < files.size(); ++i)
        files[i] = std::move (keyed[i].second);
}

juce::String PresetList::sortKey (const juce::String& path)
{
    // Only ASCII characters change, and no byte of a longer UTF-8 sequence is ASCII: the
    // bytes are changed in place.
    std::string bytes (path.toRawUTF8(), path.getNumBytesAsUTF8());

    for (auto& byte : bytes)
    {
        if (byte == '/')
            byte = '\\';
        else if (byte >= 'a' && byte <= 'z')
            byte = (char) (byte - 'a' + 'A');
    }

    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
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
