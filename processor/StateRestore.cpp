#include "processor/StateRestore.h"

#include "engine/AmpEngine.h"
#include "processor/ChainDocument.h"
#include "processor/ChainMigration.h"
#include "processor/EmbeddedFileRestore.h"
#include "processor/StateValues.h"
#include "tone3000/Library.h"

#include <array>

namespace StateRestore
{
namespace
{
/** Removes every child whose type reads "View" in any letter case: a preset's view never
    reaches the window, nor the parameter tree. */
void dropViews (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getType().toString().equalsIgnoreCase ("View"))
            tree.removeChild (i, nullptr);
}
} // namespace

juce::Array<juce::File> searchFolders (const juce::String& browserRoot)
{
    juce::Array<juce::File> folders;

    if (juce::File::isAbsolutePath (browserRoot))
        folders.add (juce::File (browserRoot));

    folders.add (t3k::downloadFolder());
    folders.add (restoredFilesFolder());
    return folders;
}

bool isPreset (const juce::XmlElement& document, const juce::String& parameterType)
{
    if (! document.getTagName().equalsIgnoreCase (parameterType))
        return false;

    for (const auto* child : document.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Chain"))
            return true;

    return false;
}

Prepared prepare (const juce::XmlElement& document, Source source, const juce::Identifier& parameterType, const juce::String& browserRoot, const std::atomic<bool>* stop)
{
    Prepared result;

    auto tree = juce::ValueTree::fromXml (document);

    if (source == Source::preset)
        dropViews (tree);

    const auto chain = tree.getChildWithName ("Chain");
    const auto view = tree.getChildWithName ("View");
    tree.removeChild (chain, nullptr);
    tree.removeChild (view, nullptr);

    // The parameter tree keeps its own type even when the document's tag differs in case.
    result.parameters = juce::ValueTree (parameterType);
    result.parameters.copyPropertiesAndChildrenFrom (tree, nullptr);
    result.view = view;

    if (! chain.isValid())
        return result;

    result.hasChain = true;

    // A state's own view names the browser folder to search; it is read before the chain.
    const auto root = view.isValid() ? StateValues::readText (view, "browserRoot", StateValues::Text::path) : browserRoot;
    juce::StringArray folders;
    for (const auto& folder : searchFolders (root))
        folders.add (folder.getFullPathName());

    const int eqVersion = ChainDocument::readEqVersion (chain);

    if (source == Source::state)
        result.lowLatency = (bool) chain.getProperty ("lowLatency", false);

    // The blocks the chain keeps are chosen first, by the rules the engine's setChain applies
    // (ids 0 .. 23, the first block of each id, so at most 24): no file is searched for,
    // decoded or written for a block that would be dropped.
    std::vector<juce::ValueTree> elements;
    std::array<bool, kgm::AmpEngine::maxBlocks> taken {};

    for (const auto& element : chain)
    {
        if ((int) result.blocks.size() == kgm::AmpEngine::maxBlocks)
            break;

        const int id = ChainDocument::readSlot (element);

        if (id < 0 || taken[(size_t) id])
            continue;

        taken[(size_t) id] = true;
        auto kept = element;
        ChainDocument::dropUnfitTexts (kept);
        result.blocks.push_back (ChainDocument::readBlock (kept, eqVersion));
        elements.push_back (kept);
    }

    result.files = restoreBlockFiles (result.blocks, elements, folders, stop);

    if (eqVersion < ChainDocument::currentEqVersion)
        result.blocks = migrateChain (result.blocks);

    return result;
}
} // namespace StateRestore
