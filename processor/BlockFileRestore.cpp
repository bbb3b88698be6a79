#include "processor/BlockFileRestore.h"

#include "processor/ChainDocument.h"
#include "processor/EmbeddedFile.h"
#include "processor/EmbeddedFileRestore.h"
#include "processor/MissingFileSearch.h"
#include "processor/StateValues.h"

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

/** The stored path as it stands: an absolute path of an existing file whose size is the
    stored one, or any size when the document has no copy to restore instead. */
bool isAcceptedAsStored (const juce::ValueTree& element, const juce::String& stored, juce::int64 storedSize)
{
    if (! juce::File::isAbsolutePath (stored))
        return false;

    const juce::File file (stored);
    return file.existsAsFile() && (storedSize <= 0 || file.getSize() == storedSize || ! hasEmbeddedData (element));
}
} // namespace

BlockFileReport restoreBlockFiles (std::vector<kgm::Block>& blocks,
                                   const std::vector<juce::ValueTree>& elements,
                                   const juce::StringArray& searchFolders)
{
    jassert (blocks.size() == elements.size()); // one element per block

    std::vector<size_t> searched; // indices of the blocks whose stored path did not do
    std::vector<WantedFile> wanted;

    for (size_t i = 0; i < blocks.size() && i < elements.size(); ++i)
    {
        const auto& element = elements[i];
        const auto stored = storedPath (element);

        if (stored.isEmpty() || ! takesFile (blocks[i]))
            continue;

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
    const auto found = findMissingFiles (wanted, searchFolders, budget);
    BlockFileReport report;

    for (size_t k = 0; k < searched.size(); ++k)
    {
        auto& block = blocks[searched[k]];
        const auto& element = elements[searched[k]];
        const auto stored = storedPath (element);
        const auto name = ChainDocument::displayName (element);

        if (found[k] != juce::File())
        {
            block.file = found[k].getFullPathName();
            report.found.add (name);
        }
        else if (auto written = restoreEmbeddedFile (element, stored); written != juce::File())
        {
            block.file = written.getFullPathName();
            report.restored.add (name);

            if (const auto image = element.getProperty ("t3kImage", juce::String()).toString(); image.isNotEmpty())
            {
                report.pictureUrls.add (image);
                report.pictureFolders.add (written.getParentDirectory().getFullPathName());
            }
        }
        else
        {
            block.missingFile = stored;
            block.missingTitle = element.getProperty ("t3kTitle", juce::String()).toString();
            report.missing.add (name);
        }
    }

    return report;
}
