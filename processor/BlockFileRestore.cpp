#include "processor/BlockFileRestore.h"

#include "processor/ChainDocument.h"
#include "processor/EmbeddedFile.h"
#include "processor/EmbeddedFileRestore.h"
#include "processor/FolderStepping.h"
#include "processor/LibraryPath.h"
#include "processor/MissingFileSearch.h"
#include "processor/StateValues.h"
#include "services/RegularFile.h"

#include <set>

namespace
{
bool takesFile (const kgm::Block& block) noexcept
{
    return block.type == kgm::BlockType::amp || block.type == kgm::BlockType::cab;
}

juce::String storedPath (const juce::ValueTree& element)
{
    return element.getProperty ("file", juce::String()).toString();
}

/** Whether a file of this name belongs in the block: a capture in an amp block, an impulse
    response in a cab block. A document that names any other file for a block (a key, a
    password store) gets nothing loaded, searched, restored or later embedded from it. */
bool fitsBlock (const kgm::Block& block, const juce::String& name)
{
    const juce::File file (juce::File::isAbsolutePath (name) ? name : "/" + fileNameOfPath (name));
    return block.type == kgm::BlockType::amp ? isModelFile (file) : isImpulseResponseFile (file);
}

bool namesFittingFile (const kgm::Block& block, const juce::ValueTree& element, const juce::String& stored)
{
    const auto embeddedName = element.getProperty ("fileName", juce::String()).toString();
    return fitsBlock (block, stored) && (embeddedName.isEmpty() || fitsBlock (block, embeddedName));
}

/** The names for one line of the status: each file once, however many blocks share it. */
class NamedFiles
{
public:
    explicit NamedFiles (juce::StringArray& namesToFill)
        : names (namesToFill)
    {
    }

    /** Adds `name` unless the file at `stored` was named already. */
    void add (const juce::String& stored, const juce::String& name)
    {
        if (paths.insert (stored).second)
            names.add (name);
    }

private:
    juce::StringArray& names;
    std::set<juce::String> paths;
};

/** The stored path as it stands: an absolute path of an existing file whose size is the
    stored one, or any size when the document has no copy to restore instead. */
bool isAcceptedAsStored (const juce::ValueTree& element, const juce::String& stored, juce::int64 storedSize)
{
    if (! juce::File::isAbsolutePath (stored))
        return false;

    const juce::File file (stored);
    return isRegularFile (file) && (storedSize <= 0 || file.getSize() == storedSize || ! hasEmbeddedData (element));
}
} // namespace

BlockFileReport restoreBlockFiles (std::vector<kgm::Block>& blocks,
                                   const std::vector<juce::ValueTree>& elements,
                                   const juce::StringArray& searchFolders,
                                   const std::atomic<bool>* stop)
{
    jassert (blocks.size() == elements.size()); // one element per block

    std::vector<size_t> searched; // indices of the blocks whose stored path did not do
    std::vector<size_t> refused;  // indices of the blocks that name a file of another kind
    std::vector<WantedFile> wanted;

    for (size_t i = 0; i < blocks.size() && i < elements.size(); ++i)
    {
        const auto& element = elements[i];
        const auto stored = storedPath (element);

        if (stored.isEmpty() || ! takesFile (blocks[i]))
            continue;

        if (! namesFittingFile (blocks[i], element, stored))
        {
            blocks[i].missingFile = stored;
            blocks[i].missingTitle = element.getProperty ("t3kTitle", juce::String()).toString();
            refused.push_back (i);
            continue;
        }

        const auto storedSize = StateValues::readByteCount (element, "fileSize");

        if (isAcceptedAsStored (element, stored, storedSize))
        {
            blocks[i].file = juce::File (stored).getFullPathName();
            continue;
        }

        searched.push_back (i);
        wanted.push_back ({ stored, storedSize, element.getProperty ("fileHash", juce::String()).toString() });
    }

    int budget = missingFileSearchBudget;
    const auto found = findMissingFiles (wanted, searchFolders, budget, stop);
    BlockFileReport report;
    NamedFiles namedFound (report.found), namedRestored (report.restored), namedMissing (report.missing);

    // Lists in document order: refused and searched blocks interleave as the document has them.
    size_t nextRefused = 0;

    for (size_t k = 0; k <= searched.size(); ++k)
    {
        const auto limit = k < searched.size() ? searched[k] : blocks.size();

        for (; nextRefused < refused.size() && refused[nextRefused] < limit; ++nextRefused)
            namedMissing.add (storedPath (elements[refused[nextRefused]]), ChainDocument::displayName (elements[refused[nextRefused]]));

        if (k == searched.size())
            break;

        auto& block = blocks[searched[k]];
        const auto& element = elements[searched[k]];
        const auto stored = storedPath (element);
        const auto name = ChainDocument::displayName (element);

        if (found[k] != juce::File())
        {
            block.file = found[k].getFullPathName();
            namedFound.add (stored, name);
        }
        else if (auto written = stop != nullptr && stop->load() ? juce::File() : restoreEmbeddedFile (element, stored, stop); written != juce::File())
        {
            block.file = written.getFullPathName();
            namedRestored.add (stored, name);

            // One picture per folder, however many blocks share its capture.
            const auto image = element.getProperty ("t3kImage", juce::String()).toString();
            const auto folder = written.getParentDirectory().getFullPathName();

            if (image.isNotEmpty() && ! report.pictureFolders.contains (folder))
            {
                report.pictureUrls.add (image);
                report.pictureFolders.add (folder);
            }
        }
        else
        {
            block.missingFile = stored;
            block.missingTitle = element.getProperty ("t3kTitle", juce::String()).toString();
            namedMissing.add (stored, name);
        }
    }

    return report;
}
