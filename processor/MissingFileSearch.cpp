#include "processor/MissingFileSearch.h"

#include "processor/FileHash.h"
#include "processor/LibraryPath.h"
#include "services/PlatformFolders.h"
#include "services/RegularFile.h"
#include "tone3000/Library.h"

#include <map>

namespace
{
/** A stored path as a file of this machine; none for relative paths, which name no place. */
juce::File absoluteFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

/** fileMatches() with the hashes of the files it has read remembered, for the few files that
    several wanted files of one search could be. */
class CandidateCheck
{
public:
    bool operator() (const juce::File& file, juce::int64 expectedSize, const juce::String& expectedHash)
    {
        if (! isRegularFile (file))
            return false;

        if (expectedSize > 0 && file.getSize() != expectedSize)
            return false;

        if (expectedHash.isEmpty())
            return true;

        const auto path = file.getFullPathName();
        auto known = hashes.find (path);

        if (known == hashes.end())
            known = hashes.emplace (path, fileSha256Hex (file)).first;

        return known->second == expectedHash;
    }

private:
    std::map<juce::String, juce::String> hashes; // full path -> content hash, empty if unreadable
};

/** The library step: the model file with the wanted number in any folder of the wanted tone. */
juce::File findInLibrary (const DownloadIds& ids, juce::int64 expectedSize, const juce::String& expectedHash, CandidateCheck& matches)
{
    const auto toneFolders = juce::String (ids.toneId) + " *";
    const auto modelFiles = "*#" + juce::String (ids.modelId) + ".*";

    for (const auto& folder : juce::RangedDirectoryIterator (t3k::downloadFolder(), false, toneFolders, juce::File::findDirectories))
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder.getFile(), false, modelFiles, juce::File::findFiles))
        {
            const auto& file = entry.getFile();

            // A download still being written is not the capture yet.
            if (! file.getFileName().endsWith (".part") && matches (file, expectedSize, expectedHash))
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
    int budget = missingFileSearchBudget;
    return findMissingFiles ({ { wantedPath, expectedSize, expectedHash } }, searchFolders, budget).front();
}

std::vector<juce::File> findMissingFiles (const std::vector<WantedFile>& wanted,
                                          const juce::StringArray& searchFolders,
                                          int& budget)
{
    std::vector<juce::File> found (wanted.size());
    std::vector<size_t> stillMissing;
    juce::StringArray names;
    CandidateCheck matches;

    for (size_t i = 0; i < wanted.size(); ++i)
    {
        const auto& file = wanted[i];
        names.add (fileNameOfPath (file.path));

        if (names[(int) i].isEmpty())
            continue;

        if (const auto remapped = absoluteFile (remapUserFolder (file.path)); matches (remapped, file.size, file.hash))
            found[i] = remapped;
        else if (const auto ids = parseDownloadPath (file.path); ids.isValid())
            found[i] = findInLibrary (ids, file.size, file.hash, matches);

        if (found[i] == juce::File())
            stillMissing.push_back (i);
    }

    for (const auto& folderPath : searchFolders)
    {
        const auto folder = absoluteFile (folderPath);

        if (stillMissing.empty() || budget <= 0)
            break;

        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            continue;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        {
            if (--budget <= 0)
                break;

            const auto& candidate = entry.getFile();
            const auto candidateName = candidate.getFileName();

            // Names first: a file is read only when its name, and then its size, already fit.
            for (auto next = stillMissing.begin(); next != stillMissing.end();)
            {
                const auto i = *next;

                if (candidateName.equalsIgnoreCase (names[(int) i]) && matches (candidate, wanted[i].size, wanted[i].hash))
                {
                    found[i] = candidate;
                    next = stillMissing.erase (next);
                }
                else
                {
                    ++next;
                }
            }

            if (stillMissing.empty())
                break;
        }
    }

    return found;
}
