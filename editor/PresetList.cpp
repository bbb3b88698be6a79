#include "editor/PresetList.h"

#include "services/Translation.h"

#include <algorithm>

juce::String PresetList::extension()
{
    return "krag";
}

juce::String PresetList::chooserPatterns()
{
    return "*." + extension() + ";*." + extension().toUpperCase();
}

std::vector<juce::File> PresetList::find (const juce::File& folder)
{
    std::vector<juce::File> files;

    if (! folder.isDirectory())
        return files;

    // Listed by hand: the wildcard matcher would respect the extension's letter case.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (file.getFileExtension().equalsIgnoreCase ("." + extension()))
            files.push_back (file);
    }

    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                      { return sortKey (a.getFullPathName()).compare (sortKey (b.getFullPathName())) < 0; });
    return files;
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
    return sortKey (a) == sortKey (b);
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
