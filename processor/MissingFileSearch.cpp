#include "processor/MissingFileSearch.h"

#include "processor/FileHash.h"
#include "processor/LibraryPath.h"
#include "services/FolderListing.h"
#include "services/PlatformFolders.h"
#include "services/RegularFile.h"
#include "tone3000/Library.h"

#include <map>
#include <memory>
#include <set>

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

/** Whether whoever asked for the search no longer wants its answer. */
bool isStopped (const std::atomic<bool>* stop) noexcept
{
    return stop != nullptr && stop->load();
}

/** The library step: the model file with the wanted number in any folder of the wanted tone.
    Tone folders are named by the tone number, a blank and the title; model files carry
    " #" and the model number before their extension. */
juce::File findInLibrary (const DownloadIds& ids, juce::int64 expectedSize, const juce::String& expectedHash, CandidateCheck& matches, const std::atomic<bool>* stop)
{
    const auto toneFolderStart = juce::String (ids.toneId) + " ";
    const auto modelMark = "#" + juce::String (ids.modelId) + ".";
    FolderListing library (t3k::downloadFolder());

    while (const auto toneFolder = library.next())
    {
        if (isStopped (stop))
            return {};

        if (! toneFolder->isFolder || ! toneFolder->name.startsWith (toneFolderStart))
            continue;

        FolderListing tone (library.fileOf (*toneFolder));

        while (const auto entry = tone.next())
        {
            // A download still being written is not the capture yet.
            if (entry->isFolder || ! entry->name.contains (modelMark) || entry->name.endsWith (".part"))
                continue;

            if (const auto file = tone.fileOf (*entry); matches (file, expectedSize, expectedHash))
                return file;
        }
    }

    return {};
}

/** Walks the visible files below `top` depth first, in the order the system lists each folder,
    as the search step wants: hidden files and folders are passed by, and links to folders are
    followed, but no folder is walked twice, so a link that loops ends there. Each file lowers
    `budget` by one; the walk ends at the file that brings it to 0 or below, without handing
    that file on. `visit` (file, name) returns true to end the walk. A raised `stop` ends it
    before the next entry. */
template <typename Visit>
void walkVisibleFiles (const juce::File& top, int& budget, const std::atomic<bool>* stop, Visit&& visit)
{
    std::vector<std::unique_ptr<FolderListing>> open; // the folders on the way down
    std::set<FolderListing::Identity> walked;

    const auto enter = [&open, &walked] (const juce::File& folder)
    {
        auto listing = std::make_unique<FolderListing> (folder, FolderListing::Hidden::skip);

        if (const auto& identity = listing->identity(); identity.has_value() && walked.insert (*identity).second)
            open.push_back (std::move (listing));
    };

    enter (top);

    while (! open.empty() && ! isStopped (stop))
    {
        auto& listing = *open.back();
        const auto entry = listing.next();

        if (! entry.has_value())
        {
            open.pop_back();
        }
        else if (entry->isFolder)
        {
            enter (listing.fileOf (*entry));
        }
        else
        {
            if (--budget <= 0)
                return;

            if (visit (listing.fileOf (*entry), entry->name))
                return;
        }
    }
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

    juce::File found;

    // Names first: a file is read only when its name, and then its size, already fit.
    walkVisibleFiles (folder, budget, nullptr, [&] (const juce::File& file, const juce::String& name)
                      {
                          if (name.equalsIgnoreCase (fileName) && fileMatches (file, expectedSize, expectedHash))
                              found = file;

                          return found != juce::File(); });

    return found;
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
                                          int& budget,
                                          const std::atomic<bool>* stop)
{
    std::vector<juce::File> found (wanted.size());
    std::vector<size_t> stillMissing;
    juce::StringArray names;
    CandidateCheck matches;

    for (size_t i = 0; i < wanted.size(); ++i)
    {
        const auto& file = wanted[i];
        names.add (fileNameOfPath (file.path));

        if (names[(int) i].isEmpty() || isStopped (stop))
            continue;

        if (const auto remapped = absoluteFile (remapUserFolder (file.path)); matches (remapped, file.size, file.hash))
            found[i] = remapped;
        else if (const auto ids = parseDownloadPath (file.path); ids.isValid())
            found[i] = findInLibrary (ids, file.size, file.hash, matches, stop);

        if (found[i] == juce::File())
            stillMissing.push_back (i);
    }

    for (const auto& folderPath : searchFolders)
    {
        const auto folder = absoluteFile (folderPath);

        if (stillMissing.empty() || budget <= 0 || isStopped (stop))
            break;

        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            continue;

        walkVisibleFiles (folder, budget, stop, [&] (const juce::File& candidate, const juce::String& candidateName)
                          {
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

                              return stillMissing.empty(); });
    }

    return found;
}
