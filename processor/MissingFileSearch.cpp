#include "processor/MissingFileSearch.h"

#include "processor/FileHash.h"
#include "processor/LibraryPath.h"
#include "services/PlatformFolders.h"
#include "tone3000/Library.h"

namespace
{
/** A stored path as a file of this machine; none for relative paths, which name no place. */
juce::File absoluteFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

/** The library step: the model file with the wanted number in any folder of the wanted tone. */
juce::File findInLibrary (const DownloadIds& ids, juce::int64 expectedSize, const juce::String& expectedHash)
{
    const auto toneFolders = juce::String (ids.toneId) + " *";
    const auto modelFiles = "*#" + juce::String (ids.modelId) + ".*";

    for (const auto& folder : juce::RangedDirectoryIterator (t3k::downloadFolder(), false, toneFolders, juce::File::findDirectories))
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder.getFile(), false, modelFiles, juce::File::findFiles))
        {
            const auto& file = entry.getFile();

            // A download still being written is not the capture yet.
            if (! file.getFileName().endsWith (".part") && fileMatches (file, expectedSize, expectedHash))
                return file;
        }
    }

    return {};
}
} // namespace

juce::String remapUserFolder (const juce::String& path)
{
    const auto c = splitPath (path);

    if (c.size() < 3)
        return {};

    auto isUsersFolder = [] (const juce::String& component)
    { return component.equalsIgnoreCase ("Users") || component == "home"; };

    int userIndex = -1;

    if (isUsersFolder (c[0]))
        userIndex = 1;
    else if (c.size() >= 4 && isUsersFolder (c[1]))
        userIndex = 2;
    else
        return {};

    const auto profile = PlatformFolders::profile();

    if (profile.getFullPathName().isEmpty())
        return {};

    auto result = profile;

    for (int i = userIndex + 1; i < c.size(); ++i)
        result = result.getChildFile (c[i]);

    return result.getFullPathName();
}

juce::File searchFolderForFile (const juce::File& folder,
                                const juce::String& fileName,
                                juce::int64 expectedSize,
                                const juce::String& expectedHash,
                                int& budget)
{
    if (fileName.isEmpty() || folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return {};

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        if (--budget <= 0)
            return {};

        const auto& file = entry.getFile();

        // Names first: a file is read only when its name, and then its size, already fit.
        if (file.getFileName().equalsIgnoreCase (fileName) && fileMatches (file, expectedSize, expectedHash))
            return file;
    }

    return {};
}

juce::File findMissingFile (const juce::String& wantedPath,
                            juce::int64 expectedSize,
                            const juce::String& expectedHash,
                            const juce::StringArray& searchFolders)
{
    const auto name = fileNameOfPath (wantedPath);

    if (name.isEmpty())
        return {};

    if (const auto remapped = absoluteFile (remapUserFolder (wantedPath)); fileMatches (remapped, expectedSize, expectedHash))
        return remapped;

    if (const auto ids = parseDownloadPath (wantedPath); ids.isValid())
        if (auto found = findInLibrary (ids, expectedSize, expectedHash); found != juce::File())
            return found;

    int budget = missingFileSearchBudget;

    for (const auto& folder : searchFolders)
        if (auto found = searchFolderForFile (absoluteFile (folder), name, expectedSize, expectedHash, budget); found != juce::File())
            return found;

    return {};
}
