/*
 * Builds what the chooser for a block's missing file shows. forBlock() looks up the block by id,
 * then derives the start folder from the missing path and the browser root. It takes the title
 * from the translated text with the missing file's name, and the listed types from the block's
 * type.
 */
#include "editor/RelinkRequest.h"

#include "editor/BlockTileText.h"
#include "services/PlatformFolders.h"
#include "services/Translation.h"

namespace
{
bool isRoot (const juce::File& folder)
{
    // A folder that is its own parent is a root of the file system.
    return folder.getParentDirectory().getFullPathName() == folder.getFullPathName();
}
} // namespace

juce::File RelinkRequest::startFolderFor (const juce::String& missingPath, const juce::String& browserRoot)
{
    if (juce::File::isAbsolutePath (missingPath))
    {
        // The file's folder may have gone with the file: climb to the nearest one that exists.
        auto folder = juce::File (missingPath).getParentDirectory();

        // Climbs while the folder is missing. For /a/b/c/x.wav where only /a exists, it tries
        // /a/b/c, then /a/b, then stops at /a; at a root it stops even if the root is missing.
        while (! folder.isDirectory())
        {
            const auto parent = folder.getParentDirectory();
            if (parent.getFullPathName() == folder.getFullPathName())
                break;
            folder = parent;
        }

        // A root is not offered as the start, so the browser's folder is tried instead.
        if (folder.isDirectory() && ! isRoot (folder))
            return folder;
    }

    if (juce::File::isAbsolutePath (browserRoot))
        return juce::File (browserRoot);

    return PlatformFolders::profile();
}

juce::StringArray RelinkRequest::extensionsFor (kgm::BlockType type)
{
    if (type == kgm::BlockType::amp)
        return { "nam" };

    return { "wav", "aif", "aiff", "flac" };
}

std::optional<RelinkRequest> RelinkRequest::forBlock (const KragmoorProcessor& processor, int blockId)
{
    const auto block = processor.engine.getBlock (blockId);

    if (! block.has_value())
        return std::nullopt;

    RelinkRequest request;
    request.startFolder = startFolderFor (block->missingFile, processor.getView().browserRoot);
    request.title = i18n::trFormat ("Ersatz für {0} wählen", { BlockTileText::fileNameOf (block->missingFile) });
    request.extensions = extensionsFor (block->type);
    return request;
}
