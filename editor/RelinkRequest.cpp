#include "editor/RelinkRequest.h"

#include "editor/BlockTileText.h"
#include "services/PlatformFolders.h"
#include "services/Translation.h"

namespace
{
juce::String wildcardsFor (const juce::StringArray& extensions)
{
    juce::StringArray patterns;
    for (const auto& extension : extensions)
    {
        patterns.add ("*." + extension.toLowerCase());
        patterns.add ("*." + extension.toUpperCase());
    }
    return patterns.joinIntoString (";");
}

bool isRoot (const juce::File& folder)
{
    return folder.getParentDirectory().getFullPathName() == folder.getFullPathName();
}
} // namespace

juce::File RelinkRequest::startFolderFor (const juce::String& missingPath, const juce::String& browserRoot)
{
    if (juce::File::isAbsolutePath (missingPath))
    {
        // The file's folder may have gone with the file: climb to the nearest one that exists.
        auto folder = juce::File (missingPath).getParentDirectory();

        while (! folder.isDirectory())
        {
            const auto parent = folder.getParentDirectory();
            if (parent.getFullPathName() == folder.getFullPathName())
                break;
            folder = parent;
        }

        if (folder.isDirectory() && ! isRoot (folder))
            return folder;
    }

    if (juce::File::isAbsolutePath (browserRoot))
        return juce::File (browserRoot);

    return PlatformFolders::profile();
}

juce::String RelinkRequest::patternsFor (kgm::BlockType type)
{
    if (type == kgm::BlockType::amp)
        return wildcardsFor ({ "nam" });

    return wildcardsFor ({ "wav", "aif", "aiff", "flac" });
}

std::optional<RelinkRequest> RelinkRequest::forBlock (const KragmoorProcessor& processor, int blockId)
{
    const auto block = processor.engine.getBlock (blockId);

    if (! block.has_value())
        return std::nullopt;

    RelinkRequest request;
    request.startFolder = startFolderFor (block->missingFile, processor.getView().browserRoot);
    request.title = i18n::trFormat ("Ersatz für {0} wählen", { BlockTileText::fileNameOf (block->missingFile) });
    request.patterns = patternsFor (block->type);
    return request;
}
