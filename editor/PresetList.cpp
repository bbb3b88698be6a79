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

std::vector<juce::File> PresetList::find (const juce::File& folder, const std::function<bool()>& shouldStop, const std::function<void (const juce::File&)>& onFound)
{
    std::vector<juce::File> files;

    if (! folder.isDirectory())
        return files;

    struct Pending
    {
        juce::File folder;
        int depth = 0;
    };

    std::vector<Pending> pending { { folder, 0 } };
    std::set<FolderListing::Identity> searched;
    int entries = 0;
    const auto stopped = [&shouldStop]
    { return shouldStop && shouldStop(); };

    while (! pending.empty() && entries < maximumEntriesSearched && ! stopped())
    {
        const auto next = pending.back();
        pending.pop_back();

        // Listed through the checked listing; the extension is compared in any letter case.
        FolderListing listing (next.folder);

        // A folder reached twice (through a link) is searched once: links cannot loop.
        if (const auto& identity = listing.identity(); ! identity.has_value() || ! searched.insert (*identity).second)
            continue;

        for (;;)
        {
            const auto entry = listing.readOne();

            if (listing.isAtEnd())
                break;

            // An entry passed by for its name counts too: the bound holds whatever the folder holds.
            if (++entries > maximumEntriesSearched || stopped())
                break;

            if (! entry.has_value())
                continue;

            if (entry->isFolder)
            {
                if (next.depth < maximumDepth)
                    pending.push_back ({ listing.fileOf (*entry), next.depth + 1 });
            }
            else if (const auto file = listing.fileOf (*entry); file.getFileExtension().equalsIgnoreCase ("." + extension()))
            {
                files.push_back (file);

                if (onFound)
                    onFound (file);
            }
        }
    }

    sort (files);
    return files;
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
